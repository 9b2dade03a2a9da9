// kxhex: turns a commented hex listing into the bytes it spells. Used to
// build the first sample descriptor until the descriptor toolkit exists.
// Input: hex digit pairs, blanks anywhere, '#' to the end of a line is a
// comment. Output is written whole to a temporary file, then renamed.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: kxhex INPUT.hex OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << argv[1] << ": cannot open\n";
    return 2;
  }
  std::vector<unsigned char> bytes;
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    int pending = -1;
    for (std::size_t col = 0; col < line.size(); ++col) {
      unsigned char c = static_cast<unsigned char>(line[col]);
      if (c == '#') break;
      if (std::isspace(c)) continue;
      if (!std::isxdigit(c)) {
        std::cerr << argv[1] << ":" << lineNo << ":" << col + 1 << ": not a hex digit\n";
        return 2;
      }
      int v = std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10;
      if (pending < 0) {
        pending = v;
      } else {
        bytes.push_back(static_cast<unsigned char>(pending * 16 + v));
        pending = -1;
      }
    }
    if (pending >= 0) {
      std::cerr << argv[1] << ":" << lineNo << ": odd number of hex digits\n";
      return 2;
    }
  }
  std::string tmp = std::string(argv[2]) + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::cerr << tmp << ": cannot write\n";
      std::remove(tmp.c_str());
      return 2;
    }
  }
  if (std::rename(tmp.c_str(), argv[2]) != 0) {
    std::cerr << argv[2] << ": cannot rename into place\n";
    std::remove(tmp.c_str());
    return 2;
  }
  return 0;
}
