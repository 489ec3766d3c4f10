#include "config/device_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "link/hid_frame.h"
#include "test_support.h"

namespace orvane::config {
namespace {

using ::testing::ElementsAreArray;
using test_support::Bytes;

// The request as it stands in the buffer, command code first.
Bytes Request(const link::CommandBuffer& buffer, std::uint32_t length) {
    return Bytes(buffer.begin(), buffer.begin() + length);
}

struct FrameCase {
    const char* name;
    std::function<std::uint32_t(link::CommandBuffer&)> build;
    Bytes frame;  // the HID frame, from byte 1 of the output report
};

// Each request, framed by the link codec, is exactly the frame the reader expects; the rest
// of the single 65-byte report is zero.
TEST(DeviceCommandsTest, RequestsFrameAsTheReaderExpects) {
    const FrameCase cases[] = {
        {"SetKeyInterval 20", [](auto& b) { return BuildSetKeyInterval(b, 20); },
         {0x00, 0x07, 0x00, 0xE2, 0x14, 0x00, 0x00, 0xF1}},
        {"ReadIdent", [](auto& b) { return BuildReadIdent(b); }, {0x00, 0x04, 0x00, 0xF1, 0xF5}},
        {"ScriptBegin", [](auto& b) { return BuildScriptBegin(b); },
         {0x00, 0x06, 0x00, 0xE3, 0xA5, 0x01, 0x41}},
        {"default script write", [](auto& b) { return BuildDefaultScriptWrite(b); },
         {0x00, 0x07, 0x00, 0xE4, 0x33, 0x22, 0x00, 0xF2}},
        {"ScriptEnd", [](auto& b) { return BuildScriptEnd(b); },
         {0x00, 0x06, 0x00, 0xE5, 0xA5, 0x01, 0x47}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        link::CommandBuffer buffer{};
        const std::uint32_t length = c.build(buffer);
        const auto reports = link::EncodeRequest(std::span(buffer.data(), length));
        ASSERT_EQ(reports.size(), 1u);
        Bytes expected(platform::kReportSize, 0x00);
        std::copy(c.frame.begin(), c.frame.end(), expected.begin() + 1);
        EXPECT_THAT(reports[0], ElementsAreArray(expected));
    }
}

TEST(DeviceCommandsTest, IntervalIsSentUnalteredAtBothEnds) {
    for (const int interval : {0, 255}) {
        SCOPED_TRACE(interval);
        link::CommandBuffer buffer;
        buffer.fill(0x77);
        const auto length = BuildSetKeyInterval(buffer, static_cast<std::uint8_t>(interval));
        EXPECT_THAT(Request(buffer, length),
                    ElementsAreArray(Bytes{0xE2, static_cast<std::uint8_t>(interval), 0x00, 0x00}));
        EXPECT_EQ(buffer[4], 0x77) << "bytes beyond the request are left alone";
    }
}

TEST(DeviceCommandsTest, ScriptWriteCarriesDataBehindTheCommandCode) {
    link::CommandBuffer buffer;
    buffer.fill(0x77);
    const Bytes data{0x01, 0x02, 0xA0};
    const auto length = BuildScriptWrite(buffer, data);
    EXPECT_THAT(Request(buffer, length), ElementsAreArray(Bytes{0xE4, 0x01, 0x02, 0xA0}));
    EXPECT_EQ(buffer[4], 0x77);
}

TEST(DeviceCommandsTest, ScriptWriteOf255BytesFillsTheBufferAndNoMore) {
    link::CommandBuffer buffer{};
    Bytes data(kMaxScriptWriteData);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i + 1);
    EXPECT_EQ(BuildScriptWrite(buffer, data), 256u);
    EXPECT_EQ(buffer[0], 0xE4);
    EXPECT_EQ(buffer[1], 0x01);
    EXPECT_EQ(buffer[255], 0xFF);

    link::CommandBuffer untouched;
    untouched.fill(0x77);
    const Bytes tooLong(kMaxScriptWriteData + 1, 0x11);
    EXPECT_EQ(BuildScriptWrite(untouched, tooLong), 0u);
    EXPECT_THAT(untouched, ::testing::Each(0x77));
}

TEST(DeviceCommandsTest, IdentificationText) {
    const struct {
        Bytes payload;
        std::string text;
    } cases[] = {
        {{0x00, 0x56, 0x31, 0x2E, 0x30}, "V1.0"},      // no NUL: up to the end of the payload
        {{0x00, 0x41, 0x00, 0x42}, "A"},               // up to the first NUL only
        {{0x00}, ""},                                  // one byte: empty
        {{}, ""},                                      // no payload: empty
        {{0x7F, 0x00, 0x41}, ""},                      // NUL right after the status byte
        {{0x41, 0x42, 0x43}, "BC"},                    // byte 0 is never part of the text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.payload));
        EXPECT_EQ(IdentificationText(c.payload), c.text);
    }
}

}  // namespace
}  // namespace orvane::config
