// Every allocation an operation makes, failed in turn: the operation gives
// its defined failure (null, -1, no mask), keeps nothing, and a later call
// works. The loop ends at the first n for which the operation succeeds.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "descriptor/catalogue.h"
#include "driver/parameters.h"
#include "kxdll/kxdll.h"
#include "panel/radio_groups.h"
#include "platform/memory.h"
#include "support/descriptor_builder.h"
#include "support/host.h"
#include "support/temp_dir.h"

using namespace kxtest;

namespace {

// Runs attempt with the n-th allocation failing, n = 1, 2, ..., until it
// reports success; checks after each failure that no block was kept.
// Returns how many allocations failed before the first success.
// kept(), when given, is the number of blocks the failed operation may
// rightly keep (what a partial catalogue holds).
int failEachAllocationUntilSuccess(
    const std::function<bool()>& attempt, const std::function<void()>& undo = [] {},
    const std::function<std::int64_t()>& kept = [] { return 0; }) {
  for (std::uint64_t n = 1; n < 1000; ++n) {
    const std::int64_t live = kx::testing::liveBlocks();
    kx::testing::failAllocation(n);
    const bool ok = attempt();
    kx::testing::failAllocation(0);
    if (ok) {
      undo();
      return static_cast<int>(n - 1);
    }
    EXPECT_EQ(kx::testing::liveBlocks(), live + kept())
        << "allocation " << n << " failed and left blocks";
  }
  ADD_FAILURE() << "never succeeded";
  return -1;
}

const Bytes kModel =
    cat({nameRec("Cam"), rec(1, "10 00 20 00 00"), rec(64, "8F F0 00 FF"),
         rec(32, "FF 00 00 00 00 00 00"), rec(104, "FF 00 00 09 00 01 00"),
         rec(10, "00 00 00 18 61"), rec(104, "FF 00 00 09 00 02 00"), rec(10, "01 00 00 18 62")});

class AllocationFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    kx::resetCatalogue();
    dir.write("a.kxd", kModel);
    dir.write("b.kxd", cat({nameRec("Other"), nameRec("Third")}));
  }
  void TearDown() override { kx::resetCatalogue(); }
  TempDir dir;
};

TEST_F(AllocationFailure, CatalogueScanGivesATerminatedPartialList) {
  int count = 0;
  // A partial catalogue keeps its two lists and one name and path per
  // entry, and each scan frees the one before it.
  std::int64_t before = 0;
  auto catalogueBlocks = [&]() -> std::int64_t {
    const kx::ModelCatalogue* c = kx::currentCatalogue();
    const std::int64_t now = c && c->capacity > 0 ? 2 + 2 * count : 0;
    const std::int64_t change = now - before;
    before = now;
    return change;
  };
  int failures = failEachAllocationUntilSuccess(
      [&] {
        kx::resetCatalogue();
        const char** list = kxdll_getModelList(dir.path().c_str());
        EXPECT_NE(list, nullptr);
        count = 0;
        while (list[count] != nullptr) ++count;
        EXPECT_LE(count, 3);
        return count == 3;
      },
      [] {}, catalogueBlocks);
  EXPECT_GT(failures, 0);
  EXPECT_NE(InstancePtr(kxdll_init(1, "Third", nullptr, recordFrame, recordValue, nullptr)),
            nullptr);
}

TEST_F(AllocationFailure, InitGivesNullAndKeepsNothing) {
  kxdll_getModelList(dir.path().c_str());
  DriverInstance* made = nullptr;
  int failures = failEachAllocationUntilSuccess(
      [&] {
        made = kxdll_init(1, "Cam", " <parameter name='address'>3</parameter>", recordFrame,
                          recordValue, nullptr);
        // The record index may fail alone: init still succeeds then.
        return made != nullptr && made->addressMask != nullptr;
      },
      [&] { InstancePtr(made).reset(); });
  EXPECT_GT(failures, 0);
}

TEST_F(AllocationFailure, AddressChangeRefusesToSendThenRecovers) {
  kxdll_getModelList(dir.path().c_str());
  InstancePtr i(kxdll_init(1, "Cam", " <parameter name='address'>3</parameter>", recordFrame,
                           recordValue, nullptr));
  ASSERT_TRUE(i);
  recorder().clear();
  // The old mask is released before the new one is asked for.
  bool hadMask = false;
  int failures = failEachAllocationUntilSuccess(
      [&] {
        hadMask = i->addressMask != nullptr;
        kxdll_handleEvent(i.get(), "address", "9");
        if (i->addressMask == nullptr) {
          EXPECT_EQ(i->addressMaskLength, -1);
          EXPECT_EQ(kxdll_execute(i.get(), 32, 0), -1);
          EXPECT_EQ(kxdll_movePtz(i.get(), 0, 0, 0), -1);
          return false;
        }
        return true;
      },
      [] {}, [&]() -> std::int64_t { return hadMask ? -1 : 0; });
  EXPECT_EQ(failures, 1);
  ASSERT_EQ(kxdll_execute(i.get(), 32, 0), 0);
  EXPECT_EQ(recorder().frameHex(), std::vector<std::string>{"FF 08 00 00 00 00 08"});
}

TEST_F(AllocationFailure, DocumentWithRadioButtonsStillComesOut) {
  kxdll_getModelList(dir.path().c_str());
  InstancePtr i(kxdll_init(1, "Cam", nullptr, recordFrame, recordValue, nullptr));
  ASSERT_TRUE(i);
  // The table is asked for at the first radio button; when that fails, the
  // registration is dropped and the next button asks again.
  kx::testing::failAllocation(1);
  const std::string document = kxdll_getCapabilities(i.get());
  kx::testing::failAllocation(0);
  InstancePtr fresh(kxdll_init(1, "Cam", nullptr, recordFrame, recordValue, nullptr));
  EXPECT_EQ(document, kxdll_getCapabilities(fresh.get()));
  ASSERT_NE(i->radioGroups, nullptr);
  EXPECT_EQ(i->radioGroups->entries[0].commandNumber, 1);
  EXPECT_EQ(i->radioGroups->entries[1].group, 0u);
  // A later call registers both again, behind what is there.
  kxdll_getCapabilities(i.get());
  EXPECT_EQ(i->radioGroups->entries[1].commandNumber, 0);
  EXPECT_EQ(i->radioGroups->entries[2].commandNumber, 1);
  recorder().clear();
  EXPECT_EQ(kxdll_handleEvent(i.get(), "0:1", "1"), 0);
  ASSERT_EQ(recorder().values.size(), 2u);  // button 1 is in the table twice
  EXPECT_EQ(recorder().values[0].id, "1");
}

}  // namespace
