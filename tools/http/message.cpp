// Field lookups and the target's decoding (RFC 3986 percent-encoding; in
// the query, "+" for a space as HTML forms send it).
#include "http/message.h"

#include <algorithm>
#include <cctype>

namespace kxd::http {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool decode(const std::string& text, bool plusIsSpace, std::string* out) {
  out->clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      int high = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
      int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
      if (high < 0 || low < 0) return false;
      out->push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      out->push_back(plusIsSpace && c == '+' ? ' ' : c);
    }
  }
  return true;
}

}  // namespace

bool NoCaseLess::operator()(const std::string& a, const std::string& b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) <
           std::tolower(static_cast<unsigned char>(y));
  });
}

void Headers::add(std::string name, std::string value) {
  fields_.emplace(std::move(name), std::move(value));
}

void Headers::set(const std::string& name, std::string value) {
  fields_.erase(name);
  fields_.emplace(name, std::move(value));
}

bool Headers::has(const std::string& name) const {
  return fields_.find(name) != fields_.end();
}

std::string Headers::get(const std::string& name) const {
  // Equal keys keep their insertion order, so the lower bound is the first sent.
  auto it = fields_.lower_bound(name);
  return it == fields_.end() || NoCaseLess()(name, it->first) ? std::string() : it->second;
}

std::size_t Headers::count(const std::string& name) const {
  return fields_.count(name);
}

std::string Request::param(const std::string& name) const {
  auto it = query.lower_bound(name);
  return it == query.end() || it->first != name ? std::string() : it->second;
}

void Response::set(std::string content, const std::string& contentType) {
  body = std::move(content);
  headers.set("Content-Type", contentType);
}

bool splitTarget(const std::string& target, std::string* path,
                 std::multimap<std::string, std::string>* query) {
  std::size_t mark = target.find('?');
  if (!decode(target.substr(0, mark), false, path) || path->find('\0') != std::string::npos)
    return false;
  query->clear();
  if (mark == std::string::npos) return true;
  std::string rest = target.substr(mark + 1);
  std::size_t hash = rest.find('#');
  if (hash != std::string::npos) rest.resize(hash);
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find('&', start);
    if (end == std::string::npos) end = rest.size();
    std::string pair = rest.substr(start, end - start);
    if (!pair.empty()) {
      std::size_t eq = pair.find('=');
      std::string name, value;
      if (!decode(pair.substr(0, eq), true, &name)) return false;
      if (eq != std::string::npos && !decode(pair.substr(eq + 1), true, &value)) return false;
      query->emplace(std::move(name), std::move(value));
    }
    start = end + 1;
  }
  return true;
}

}  // namespace kxd::http
