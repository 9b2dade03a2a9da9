// The parameter text: which elements are accepted, which address each text
// gives, and how the address mask is replaced.
#include "driver/parameters.h"

#include <gtest/gtest.h>

#include <climits>

#include "descriptor/store.h"
#include "driver/instance.h"
#include "driver/leading_number.h"
#include "platform/memory.h"
#include "support/descriptor_builder.h"
#include "support/host.h"

using namespace kxtest;

namespace {

// An instance over a store with a one-byte address field, built without the
// catalogue: the scan only needs the store.
struct Bare {
  // The store is built first and handed to the instance. The empty text and zero stand where no
  // parameters are given, so a new Bare starts without a mask and address() gives -1 until
  // applyParameters runs.
  explicit Bare(const Bytes& descriptor)
      : made(kx::createInstance(
            kx::buildStore(descriptor.data(), static_cast<std::int32_t>(descriptor.size())), "", 0,
            nullptr, nullptr)),
        instance(*made) {}
  ~Bare() { kx::destroyInstance(made); }
  // A copy would hold the same pointer in made, and both destructors would pass it to
  // destroyInstance.
  Bare(const Bare&) = delete;
  Bare& operator=(const Bare&) = delete;
  // The address the mask holds, or -1 for none.
  int address() const { return instance.addressMask ? instance.addressMask[0] : -1; }
  // Must stay declared before instance: members are initialised in declaration order, and the
  // reference is bound by dereferencing this pointer.
  DriverInstance* made;
  DriverInstance& instance;
};

// The first two bytes hold the span as 4096 minus the field's width in bits: 0x0FF8 is 4096 - 8,
// so 8 bits, followed by the mask byte FF. An address such as 5 therefore lands whole in the
// mask's byte 0, which address() reads.
const Bytes kAddressField = rec(64, "0F F8 FF");

// -1 cannot be mistaken for a mask byte, so a mask built for address 0 (the value abc) stays
// distinct from no mask at all.
struct ParamCase {
  const char* label;
  const char* text;
  int address;  // -1: no mask
};

class ParameterText : public ::testing::TestWithParam<ParamCase> {};

// Each case gets a fresh instance, so an expected -1 means that this text built no mask, not that
// an earlier one was left in place.
TEST_P(ParameterText, SetsTheAddressOfAcceptedElements) {
  const ParamCase& c = GetParam();
  Bare b(kAddressField);
  kx::applyParameters(&b.instance, c.text);
  EXPECT_EQ(b.address(), c.address) << c.label;
}

// Blanks in front of the digits count toward the 64 characters.
const std::string k64 = std::string(62, ' ') + "12";
// 63 blanks and two digits make 65 characters, one past the limit, while k64 has 62 + 2 = 64 and
// just fits.
const std::string k65 = std::string(63, ' ') + "12";
// The case table keeps c_str() pointers into value64 and value65, so both must live as long as the
// tests run and must not be changed.
const std::string value64 = "<parameter name='address'>" + k64 + "</parameter>";
const std::string value65 = " <parameter name='address'>" + k65 + "</parameter>";

// In the last case but one, the outer element fails because its value is empty: a < follows its >
// at once. The scan goes on inside it and finds the inner element, giving 7. Skipping the whole
// failed element would give -1.
INSTANTIATE_TEST_SUITE_P(
    Table, ParameterText,
    ::testing::Values(
        ParamCase{"wrapped in another element",
                  "<parameters><parameter name='address'>5</parameter></parameters>", 5},
        ParamCase{"element alone at the text's start", "<parameter name='address'>5</parameter>",
                  5},
        ParamCase{"one blank in front", " <parameter name='address'>5</parameter>", 5},
        ParamCase{"one more < in front", "<<parameter name='address'>5</parameter>", 5},
        ParamCase{"double quotes", " <parameter name=\"address\">6</parameter>", 6},
        ParamCase{"blanks around = and before >, value with blanks",
                  " <parameter  name = 'address' >  12 </parameter>", 12},
        ParamCase{"no blank between parameter and name", " <parametername='address'>4</parameter>",
                  4},
        ParamCase{"tab and newline count as blanks",
                  " <parameter\tname\n=\r'address'\f>8</parameter>", 8},
        ParamCase{"capital A: accepted, no effect", " <parameter name='Address'>5</parameter>", -1},
        ParamCase{"blank inside the quotes: no effect", " <parameter name=' address'>5</parameter>",
                  -1},
        ParamCase{"empty value: not accepted", " <parameter name='address'></parameter>", -1},
        ParamCase{"empty name: not accepted", " <parameter name=''>5</parameter>", -1},
        ParamCase{"value abc gives address 0", " <parameter name='address'>abc</parameter>", 0},
        ParamCase{"not closed right after the value", " <parameter name='address'>5</param>", -1},
        ParamCase{"capitalised tag is not an element", " <Parameter name='address'>5</parameter>",
                  -1},
        ParamCase{"blank after < is not an element", " < parameter name='address'>5</parameter>",
                  -1},
        ParamCase{"cut in the middle", " <parameter name='addr", -1},
        ParamCase{"value of 64 characters is accepted", value64.c_str(), 12},
        ParamCase{"value of 65 characters is not", value65.c_str(), -1},
        ParamCase{
            "two elements, blank between: last wins",
            " <parameter name='address'>3</parameter> <parameter name='address'>4</parameter>", 4},
        ParamCase{"two elements back to back: both applied",
                  "<parameter name='address'>3</parameter><parameter name='address'>4</parameter>",
                  4},
        ParamCase{"three back to back: the last stays",
                  "<parameter name='address'>3</parameter><parameter name='address'>4</parameter>"
                  "<parameter name='address'>9</parameter>",
                  9},
        ParamCase{"other names have no effect", " <parameter name='speed'>3</parameter>", -1},
        ParamCase{"text ends right after an element", "x<parameter name='address'>2</parameter>",
                  2},
        ParamCase{"failed element is searched inside from its <",
                  " <parameter name='x'><parameter name='address'>7</parameter>", 7},
        ParamCase{"empty text", "", -1}));

// The length is checked along with the pointer because code that ORs the mask into a frame, as
// twoStep does in the checksum test, loops up to addressMaskLength.
TEST(ParameterText, NullTextIsNoParameters) {
  Bare b(kAddressField);
  kx::applyParameters(&b.instance, nullptr);
  EXPECT_EQ(b.instance.addressMask, nullptr);
  EXPECT_EQ(b.instance.addressMaskLength, 0);
}

// The same text gives 5 when the descriptor has a tag 64 record. Here there is just a tag 3
// record, so an accepted element has nowhere to put its address.
TEST(ParameterText, AddressWithoutAnAddressFieldBuildsNoMask) {
  Bare b(rec(3, "01"));
  kx::applyParameters(&b.instance, " <parameter name='address'>5</parameter>");
  EXPECT_EQ(b.instance.addressMask, nullptr);
  EXPECT_EQ(b.instance.addressMaskLength, 0);
}

// The block count is taken after the instance exists, so the difference counts masks alone. Two
// masks are built, for 3 and then 4; a difference of 2 would mean the first was never released,
// which the address check could not show.
TEST(ParameterText, EachElementReplacesTheMaskAndReleasesTheOld) {
  Bare b(kAddressField);
  std::int64_t live = kx::testing::liveBlocks();
  kx::applyParameters(
      &b.instance,
      " <parameter name='address'>3</parameter> <parameter name='address'>4</parameter>");
  EXPECT_EQ(b.address(), 4);
  EXPECT_EQ(kx::testing::liveBlocks(), live + 1);  // only the last mask is held
}

// The expected value is 32 bits wide, so numbers outside that range are listed with the limit they
// are clamped to.
struct NumberCase {
  const char* text;
  std::int32_t value;
};

class LeadingNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(LeadingNumber, ReadsSignAndDigitsAfterBlanks) {
  EXPECT_EQ(kx::readLeadingNumber(GetParam().text), GetParam().value) << GetParam().text;
}

// Reading stops at the first character that does not fit: -5:2 gives -5, 0x10 gives 0, and +-3
// gives 0 because one sign is taken at most. 2147483647 fits exactly and 2147483648 is clamped to
// it; the long runs of nines overflow 64 bits too, so a wider accumulator alone would not pass.
INSTANTIATE_TEST_SUITE_P(
    Table, LeadingNumber,
    ::testing::Values(NumberCase{"12", 12}, NumberCase{"  12 ", 12}, NumberCase{"\t\n+7x", 7},
                      NumberCase{"-5:2", -5}, NumberCase{"abc", 0}, NumberCase{"", 0},
                      NumberCase{"-", 0}, NumberCase{"+-3", 0}, NumberCase{"0x10", 0},
                      NumberCase{"2147483647", INT_MAX}, NumberCase{"2147483648", INT_MAX},
                      NumberCase{"99999999999999999999999", INT_MAX},
                      NumberCase{"-2147483648", INT_MIN}, NumberCase{"-2147483649", INT_MIN},
                      NumberCase{"-99999999999999999999999", INT_MIN}, NumberCase{"007", 7}));

// Null gives the same 0 as empty text or abc, so a caller cannot tell a missing number from a zero
// by the result.
TEST(LeadingNumber, NullReadsAsZero) {
  EXPECT_EQ(kx::readLeadingNumber(nullptr), 0);
}

}  // namespace
