// Creating instances: the catalogue they are looked up in, the file each
// one loads, and the cases that give no instance.
#include <gtest/gtest.h>

#include "descriptor/catalogue.h"
#include "descriptor/store.h"
#include "kxdll/kxdll.h"
#include "platform/memory.h"
#include "support/descriptor_builder.h"
#include "support/host.h"
#include "support/temp_dir.h"

using namespace kxtest;

namespace {

// The catalogue outlives a test, because kxdll_init builds one only when there is none. Without a
// reset on both sides, a test would look its models up in the directory of the test before it.
class Init : public ::testing::Test {
 protected:
  void SetUp() override { kx::resetCatalogue(); }
  void TearDown() override { kx::resetCatalogue(); }
  // Context 77 is what the first test reads back from the instance. The directory text is only
  // lent for the length of the call.
  InstancePtr init(const char* model, const std::string& directory, const char* params = nullptr) {
    return InstancePtr(kxdll_init(77, model, params, recordFrame, recordValue, directory.c_str()));
  }
  // With two directories a test can build the catalogue from one and then pass the other to init.
  TempDir a, b;
};

TEST_F(Init, FirstInitBuildsTheCatalogueFromItsDirectory) {
  a.write("cam.kxd", cat({nameRec("Cam"), rec(3, "11 22")}));
  // Held in a variable because the check on modelName compares pointers, not letters.
  const char* model = "Cam";
  InstancePtr i = init(model, a.path());
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(i->modelName, model);  // the host's own text, not a copy
  EXPECT_EQ(i->context, 77u);
  EXPECT_EQ(i->sendFrame, &recordFrame);
  EXPECT_EQ(i->setElementValue, &recordValue);
  EXPECT_EQ(i->radioGroups, nullptr);
  EXPECT_EQ(i->addressMask, nullptr);
  EXPECT_EQ(i->addressMaskLength, 0);
  ASSERT_NE(i->store, nullptr);
  // The store holds the whole file, name record included: 6 bytes for the name record, then 2
  // header and 2 payload bytes for the command.
  EXPECT_EQ(i->store->size, 6 + 4);
}

// The first init lists A, and later ones keep that catalogue whatever directory they are given. A
// listing replaces it whole and merges nothing, so afterwards OnlyA is refused even with A's own
// directory.
TEST_F(Init, StaleCatalogueIsUsedUntilTheNextListing) {
  a.write("a.kxd", nameRec("OnlyA"));
  b.write("b.kxd", nameRec("OnlyB"));
  ASSERT_NE(init("OnlyA", a.path()), nullptr);
  EXPECT_EQ(init("OnlyB", b.path()), nullptr);  // B is never scanned
  kxdll_getModelList(b.path().c_str());
  EXPECT_NE(init("OnlyB", b.path()), nullptr);
  EXPECT_EQ(init("OnlyA", a.path()), nullptr);
}

// A catalogue with no entries still counts as built, so the second init does not scan B although B
// holds the model.
TEST_F(Init, EmptyDirectoryCatalogueRefusesEveryModel) {
  EXPECT_EQ(init("Cam", a.path()), nullptr);
  b.write("b.kxd", nameRec("Cam"));
  EXPECT_EQ(init("Cam", b.path()), nullptr);
}

TEST_F(Init, NamesCompareExactly) {
  a.write("a.kxd", nameRec("Cam"));
  EXPECT_EQ(init("cam", a.path()), nullptr);
  EXPECT_EQ(init("Cam ", a.path()), nullptr);
  EXPECT_EQ(init("Ca", a.path()), nullptr);
  EXPECT_NE(init("Cam", a.path()), nullptr);
}

// The payloads differ so that the first byte tells which file was loaded: 01 for 1.kxd, 02 for
// 2.kxd.
TEST_F(Init, SameModelInTwoFilesTakesTheFirstInCatalogueOrder) {
  a.write("1.kxd", cat({nameRec("Cam"), rec(3, "01")}));
  a.write("2.kxd", cat({nameRec("Cam"), rec(3, "02 02")}));
  InstancePtr i = init("Cam", a.path());
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(kx::findRecord(i->store, 3, 0).payload().at(0), 0x01);
}

// The name comes from the listing but the content is read at init, so a file that no longer names
// its model still loads.
TEST_F(Init, EmptyFileGivesAnInstanceWithNoRecords) {
  a.write("named.kxd", nameRec("Cam"));
  kxdll_getModelList(a.path().c_str());
  a.write("named.kxd", {});  // emptied after the listing
  InstancePtr i = init("Cam", a.path());
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(i->store->size, 0);
  EXPECT_FALSE(kx::firstRecord(i->store));
}

TEST_F(Init, FileThatVanishedAfterTheListingGivesNull) {
  std::string p = a.write("gone.kxd", nameRec("Cam"));
  kxdll_getModelList(a.path().c_str());
  std::remove(p.c_str());
  EXPECT_EQ(init("Cam", a.path()), nullptr);
}

TEST_F(Init, FileOver64KiBIsCutAndTheCrossingRecordLeftOut) {
  Bytes d = nameRec("Big");
  while (d.size() < 65536 - 100) {
    Bytes r = rec(9, Bytes(100, 'x'));
    d.insert(d.end(), r.begin(), r.end());
  }
  // With 2 header bytes a record, the loop stops at 6 + 642 * 102 = 65490 bytes. This record thus
  // starts 46 bytes before the limit and its 500 payload bytes run past it.
  Bytes crossing = longRec(3, Bytes(500, 0x33));
  d.insert(d.end(), crossing.begin(), crossing.end());
  a.write("big.kxd", d);
  InstancePtr i = init("Big", a.path());
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(i->store->size, 65536);
  EXPECT_FALSE(kx::findRecord(i->store, 3, 0));
  EXPECT_TRUE(kx::findRecord(i->store, 9, 0));
}

TEST_F(Init, TwoInstancesOfOneModelHaveSeparateStores) {
  a.write("a.kxd", cat({nameRec("Cam"), rec(3, "01")}));
  InstancePtr one = init("Cam", a.path());
  InstancePtr two = init("Cam", a.path());
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  EXPECT_NE(one.get(), two.get());
  EXPECT_NE(one->store, two->store);
  EXPECT_NE(one->store->data, two->store->data);
}

TEST_F(Init, NullArgumentsGiveNull) {
  a.write("a.kxd", nameRec("Cam"));
  EXPECT_EQ(InstancePtr(kxdll_init(1, "Cam", nullptr, recordFrame, recordValue, nullptr)), nullptr);
  // An empty catalogue left behind here would refuse every model until the next listing.
  EXPECT_EQ(kx::currentCatalogue(), nullptr);  // no catalogue built from a null directory
  EXPECT_EQ(init(nullptr, a.path()), nullptr);
}

// The descriptor has an address field, so a missing mask can only come from the text.
TEST_F(Init, NullAndEmptyParameterTextsGiveNoAddress) {
  a.write("a.kxd", cat({nameRec("Cam"), rec(64, "0F F8 FF")}));
  for (const char* params : {static_cast<const char*>(nullptr), ""}) {
    InstancePtr i = init("Cam", a.path(), params);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->addressMask, nullptr);
    EXPECT_EQ(i->addressMaskLength, 0);
  }
}

// The listing is done first so that the failures hit the allocations of init and not those of the
// catalogue.
TEST_F(Init, OutOfMemoryGivesNullAndKeepsNothing) {
  a.write("a.kxd", cat({nameRec("Cam"), rec(3, "01")}));
  kxdll_getModelList(a.path().c_str());
  // Every allocation of init in turn; the record index alone may fail
  // without failing init (searches then walk the records).
  int failures = 0;
  for (std::uint64_t n = 1; n <= 8; ++n) {
    // Taken anew each round; the instance of the round before is already gone.
    std::int64_t live = kx::testing::liveBlocks();
    kx::testing::failAllocation(n);
    InstancePtr i = init("Cam", a.path());
    // Switched off before the checks, so that nothing after init can meet the failure.
    kx::testing::failAllocation(0);
    if (i == nullptr) {
      ++failures;
      EXPECT_EQ(kx::testing::liveBlocks(), live) << "allocation " << n;
    } else {
      EXPECT_TRUE(kx::findRecord(i->store, 3, 0)) << "allocation " << n;
    }
  }
  EXPECT_GE(failures, 4);  // read buffer, store, its data, the instance
}

}  // namespace
