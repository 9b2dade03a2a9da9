// Two hosts' threads, each driving its own instance at the same time: every
// call that the header allows on different instances at once (commands,
// moves, kx_encodePtz, panel presses, address changes, icons) gives each
// thread exactly the frames and element values it gives when run alone.
// Run under ThreadSanitizer too, which reports any shared write.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <thread>
#endif

#include "descriptor/catalogue.h"
#include "driver/instance.h"
#include "encoding/axis_record.h"
#include "kxdll/kxdll.h"
#include "support/descriptor_builder.h"
#include "support/temp_dir.h"

using namespace kxtest;

namespace {

constexpr int kThreads = 2;
constexpr int kRounds = 20000;

// What each context's callbacks saw; a thread writes only its own entry.
std::vector<std::string> gLog[kThreads + 1];

void KXDLL_CALL logFrame(std::uint32_t context, unsigned char* frame, int length) {
  gLog[context].push_back(toHex(Bytes(frame, frame + length)));
}

void KXDLL_CALL logValue(std::uint32_t context, const char* id, const char* value) {
  gLog[context].push_back(std::string("set ") + id + "=" + value);
}

// Commands of every kind, an address field, a template with three axes and
// two radio buttons with an icon each.
Bytes descriptor() {
  return cat(
      {nameRec("M"), rec(1, "10 00 20 00 00"), rec(64, "0F F0 00 FF"),
       rec(3, "FF 00 00 00 00 00 00"), rec(16, "EC FF 00 00 04 14 00 00"),
       rec(16, "14 FF 00 00 02 14 00 00"), rec(32, "FF 00 00 00 00 00 00"),
       rec(102, "FF 00 00 07 00 00 00"), rec(70, "00 08 FF"), rec(104, "FF 00 00 09 00 00 00"),
       rec(10, "00 00 00 18 61"), rec(104, "FF 00 00 09 00 01 00"), rec(10, "01 00 00 18 62"),
       rec(4, "FF 00 00 00 00 00 00"), rec(48, axis({0, 100, 0, 63}, 16, 24, "3F", "04", "", "02")),
       rec(49, axis({0, 100, 0, 63}, 8, 24, "3F", "10", "", "08")),
       rec(50, axis({0, 100, 0, 3}, 0, 28, "03", "04", "", "02"))});
}

// One host's calls on its instance; seed makes the two threads differ.
void drive(DriverInstance* instance, std::uint32_t context, int seed) {
  unsigned char frame[64];
  int size = 0;
  for (int k = 0; k < kRounds; ++k) {
    const int n = k * 7 + seed;
    kxdll_execute(instance, 102, n % 256);
    kxdll_execute(instance, 70, n);
    kxdll_execute(instance, 3, 0);
    kxdll_execute(instance, 16, n % 100 - 50);
    kxdll_movePtz(instance, n % 201 - 100, 100 - n % 201, n % 5 - 2);
    const int length = kx_encodePtz(instance->store, n % 101, 0, 0, frame, sizeof frame);
    if (length > 0) logFrame(context, frame, length);
    kxdll_handleEvent(instance, n % 2 ? "0:1" : "1:1", "1");
    if (k % 10 == 0) {
      // Every fifth change is an address the field cannot carry.
      const std::string address = std::to_string(k % 50 == 0 ? 300 + n : n % 256);
      kxdll_handleEvent(instance, "address", address.c_str());
    }
    if (kxdll_getIcon(instance, 1000 + n % 2, &size) != nullptr) gLog[context].push_back("icon");
  }
}

struct Job {
  DriverInstance* instance;
  std::uint32_t context;
  int seed;
};

#ifdef _WIN32
DWORD WINAPI runJob(LPVOID p) {
  const Job* job = static_cast<const Job*>(p);
  drive(job->instance, job->context, job->seed);
  return 0;
}
#endif

// Runs every job on a thread of its own, all at once.
void runTogether(std::vector<Job>& jobs) {
#ifdef _WIN32
  std::vector<HANDLE> threads;
  for (Job& job : jobs) threads.push_back(CreateThread(nullptr, 0, runJob, &job, 0, nullptr));
  for (HANDLE t : threads) {
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
  }
#else
  std::vector<std::thread> threads;
  for (Job& job : jobs)
    threads.emplace_back([&job] { drive(job.instance, job.context, job.seed); });
  for (std::thread& t : threads) t.join();
#endif
}

TEST(Threads, TwoInstancesOnTwoThreadsEachSendWhatTheySendAlone) {
  kx::resetCatalogue();
  TempDir dir;
  dir.write("m.kxd", descriptor());
  ASSERT_NE(kxdll_getModelList(dir.path().c_str())[0], nullptr);
  const char* params = " <parameter name='address'>1</parameter>";
  std::vector<DriverInstance*> made;
  auto make = [&](std::uint32_t context) {
    DriverInstance* i = kxdll_init(context, "M", params, logFrame, logValue, dir.path().c_str());
    made.push_back(i);
    // The document registers the radio buttons; it is built before the
    // threads start, since all instances share its buffer.
    if (i != nullptr) kxdll_getCapabilities(i);
    return i;
  };

  // Alone first: the frames each thread's calls must give.
  std::vector<std::vector<std::string>> expected;
  for (int t = 0; t < kThreads; ++t) {
    gLog[kThreads].clear();
    DriverInstance* alone = make(kThreads);
    ASSERT_NE(alone, nullptr);
    drive(alone, kThreads, t);
    expected.push_back(gLog[kThreads]);
  }

  std::vector<Job> jobs;
  for (int t = 0; t < kThreads; ++t) {
    gLog[t].clear();
    gLog[t].reserve(expected[t].size());
    DriverInstance* i = make(static_cast<std::uint32_t>(t));
    ASSERT_NE(i, nullptr);
    jobs.push_back({i, static_cast<std::uint32_t>(t), t});
  }
  runTogether(jobs);
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_GT(expected[t].size(), static_cast<std::size_t>(kRounds) * 5);
    EXPECT_TRUE(gLog[t] == expected[t]) << "thread " << t;
  }
  for (DriverInstance* i : made) kx::destroyInstance(i);
  kx::resetCatalogue();
}

}  // namespace
