// Large configurations through the core and through kelvane-headless, against
// the real glissor-sim: every reply byte and every image written must stay
// what the straightforward implementation produced. The digests below were
// taken from that implementation; a change of any reply byte changes them.
// The reply digests were taken again when every device entry gained its
// driver `profile`; without those members the replies hash as before.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "app/dispatch.hpp"
#include "driver/config_image.hpp"
#include "driver/device.hpp"
#include "engine/bytes.hpp"
#include "engine/profile_record.hpp"
#include "json/json.hpp"
#include "support/driver_fixture.hpp"
#include "wire/encode.hpp"

namespace kelvane::app {
namespace {

namespace ax = layout::axis;
namespace prof = layout::profile;
namespace dev = driver::image_layout::device;
namespace cfg = driver::image_layout::config;

// FNV-1a, 64 bits: enough to tell replies apart, no library needed.
std::uint64_t digest(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325;
    for (const char c : bytes) {
        // The cast matters for bytes from 0x80 up, which Cyrillic text produces: where char is
        // signed, 0xD0 would be sign-extended and flip the upper 56 bits of the hash as well, so
        // the digests would depend on the platform.
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3;
    }
    return hash;
}

std::uint64_t digest(const driver::ConfigImage& image) {
    return digest(std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
}

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Numbers whose shortest text differs in every way the writer distinguishes:
// integers, fractions, exponents both ways, signed zero, subnormals and
// non-finite values (written as null).
constexpr double awkward_doubles[] = {0.0,
                                      -0.0,
                                      1.0,
                                      0.1,
                                      -2.5,
                                      1e21,
                                      1e-7,
                                      5e-324,
                                      1.7e308,
                                      nan,
                                      inf,
                                      -inf,
                                      123456.789,
                                      0.3,
                                      1e300,
                                      -1e-300,
                                      9007199254740993.0};
constexpr float awkward_floats[] = {0.0f,       -0.0f, 0.1f,   1e-45f, 3.4e38f,
                                    16777216.f, 2.5f,  1e-10f, 7.0f,   0.333f};

std::u16string units(std::uint32_t number) {
    const std::string digits = std::to_string(number);
    // Decimal digits are ASCII, so widening each char to a char16_t is already the whole
    // conversion.
    return {digits.begin(), digits.end()};
}

// Names with everything the text conversion and the escaping handle: quotes,
// backslashes, control characters, Cyrillic, a surrogate pair, an unpaired
// surrogate, and a name filling its whole field.
std::u16string awkward_name(std::uint32_t k) {
    // The forms repeat every seven numbers. Six of them end in k and so stay distinct; the one for
    // remainder 5 has no number, so profiles 5, 12, 19 and so on carry the same name.
    switch (k % 7) {
        case 0:
            return u"Профиль " + units(k);
        case 1:
            return u"quote \" and \\ " + units(k);
        case 2:
            return u"ctl \x01\n\t\x1f\x7f " + units(k);
        case 3:
            return u"\xD83D\xDE00 smile " + units(k);
        case 4:
            return u"lone \xD800 " + units(k);
        case 5:
            return std::u16string(256, u'ж');
        default:
            return units(k);
    }
}

// A few MiB: by default 700 profiles in every curve mode and table shape,
// 300 devices.
driver::ConfigImage large_image(std::uint32_t profiles = 700, std::uint32_t devices = 300) {
    driver::ConfigImage image = driver::default_image();
    // Bytes added here are zero, so a field that nothing below writes still has a fixed value and
    // the digests can be reproduced.
    image.resize(
        layout::header_size + profiles * layout::profile_size + devices * layout::device_size, 0);
    // Both counts are stored before the loops because profile_record and device_record are given
    // just the image and an index to find a record by.
    bytes::store<std::uint32_t>(image, driver::image_layout::profile_count, profiles);
    bytes::store<std::uint32_t>(image, driver::image_layout::device_count, devices);
    for (std::uint32_t k = 0; k < profiles; ++k) {
        const auto record = driver::profile_record(bytes::Bytes(image), k);
        // Defaults go in first. Called later, this would overwrite the test values; as it stands,
        // fields not set below keep their default.
        driver::write_default_profile(record);
        driver::write_text(record.subspan(prof::name, 2 * prof::name_units), prof::name_units,
                           awkward_name(k));
        for (const std::size_t axis_at : {prof::x, prof::y}) {
            const auto axis = record.subspan(axis_at, ax::size);
            // Mixing in the byte offset of the axis lets x and y of one profile start at different
            // places in the cycles below.
            const std::uint32_t n = k + static_cast<std::uint32_t>(axis_at);
            bytes::store<std::int32_t>(axis, ax::mode, static_cast<std::int32_t>(n % 7));
            bytes::store<std::int32_t>(axis, ax::cap_mode, static_cast<std::int32_t>(n % 3));
            // Gives 0, 3 or 6, so the byte is also tried with nonzero values other than 1.
            bytes::store<std::uint8_t>(axis, ax::gain, static_cast<std::uint8_t>(n % 3 * 3));
            // Walks the axis in steps of eight bytes, cap_out included, and so relies on that
            // stretch holding nothing but doubles. As 8 and 17, the number of awkward values,
            // share no factor, neighbouring fields get different values.
            for (std::size_t field = ax::offset; field <= ax::cap_out; field += 8) {
                const double value = awkward_doubles[(n + field) % std::size(awkward_doubles)];
                // Multiples of 5 keep the exact values from the table; the others are scaled to
                // vary the digits, so 0.1 becomes about 0.1007 for k = 7. Scaling can also
                // overflow: at k = 61, 1.7e308 times 1.061 exceeds the largest double and becomes
                // infinity.
                bytes::store<double>(axis, field, value * (k % 5 == 0 ? 1.0 : 1.0 + k / 1000.0));
            }
            // Table sizes: full, empty, short, negative, beyond the capacity.
            constexpr std::int32_t sizes[] = {514, 0, 12, -2, 600, 2, 256};
            // The size moves on once per seven steps of n while the mode changes at each step, so
            // 49 consecutive profiles pair each mode with each size. For n = 15 the mode is 1 and
            // the size is sizes[2], which is 12.
            const std::int32_t size = sizes[n / 7 % std::size(sizes)];
            bytes::store<std::int32_t>(axis, ax::data_size, size);
            // The table is filled to its capacity whatever size was stored, so values past a short
            // or empty size are mostly nonzero, and a reader that goes too far changes the reply.
            for (std::size_t v = 0; v < ax::data_capacity; ++v) {
                const float value = awkward_floats[(n + v) % std::size(awkward_floats)];
                // The factor runs from 1 to 13. From 2 on it pushes 3.4e38f past the float range,
                // which puts infinities into the tables too.
                bytes::store<float>(axis, ax::data + 4 * v,
                                    value * static_cast<float>(1 + (k + v) % 13));
            }
        }
        const double dpi = k % 9 == 0 ? nan : 400.0 + 0.1 * k;
        bytes::store<double>(record, prof::output_dpi, dpi);
        bytes::store<double>(record, prof::yx_ratio,
                             awkward_doubles[k % std::size(awkward_doubles)]);
        // For k = 0 the product is negative zero, not plain zero, so the sign has to survive here
        // as well.
        bytes::store<double>(record, prof::rotation, -0.001 * k);
        bytes::store<double>(record, prof::snap, k % 4 == 0 ? 0.0 : 1e-9 * k);
        bytes::store<std::uint8_t>(record, prof::whole, static_cast<std::uint8_t>(k % 4));
    }
    for (std::uint32_t k = 0; k < devices; ++k) {
        const auto record = driver::device_record(bytes::Bytes(image), k);
        driver::write_text(record.subspan(dev::name, 2 * dev::name_units), dev::name_units,
                           awkward_name(k + 3));
        const std::u16string id = k % 11 == 0 ? std::u16string(200, u'I') : u"HID\\VID_" + units(k);
        driver::write_text(record.subspan(dev::id, 2 * dev::id_units), dev::id_units, id);
        // Device k names profile k, whose name came from the same call, so the links resolve as
        // long as there are no more devices than profiles. The device's own name is shifted by
        // three to keep the two apart.
        driver::write_text(record.subspan(dev::profile, 2 * dev::profile_units), dev::profile_units,
                           awkward_name(k));
        const auto config = record.subspan(dev::config, cfg::size);
        // The divisors 4, 3 and 5 share no factor, so 60 consecutive devices go through all
        // combinations of these three bytes.
        bytes::store<std::uint8_t>(config, cfg::disabled, static_cast<std::uint8_t>(k % 4));
        bytes::store<std::uint8_t>(config, cfg::original, static_cast<std::uint8_t>(k % 3));
        bytes::store<std::uint8_t>(config, cfg::lock_time, static_cast<std::uint8_t>(k % 5));
        // The cast comes before the subtraction because k is unsigned: device 0 must get -500, not
        // a wrapped value. Devices up to 13 are negative, and 14 is the first positive one, with
        // 18.
        bytes::store<std::int32_t>(config, cfg::dpi, static_cast<std::int32_t>(k * 37) - 500);
        bytes::store<std::int32_t>(config, cfg::polling,
                                   k % 13 == 0 ? std::numeric_limits<std::int32_t>::min()
                                               : static_cast<std::int32_t>(k * 8));
    }
    return image;
}

std::string apply_args() {
    model::Edit edit;
    edit.sensitivity = 1.25;
    edit.rotation = 0.5;
    edit.x.mode = engine::Mode::lookup;
    edit.x.points = {{1.0f, 1.5f}, {2.5f, 3.1f}, {10.0f, 12.25f}};
    // The encoded edit is already JSON text and is spliced in unquoted, as an object. Slot 7
    // exists in both image sizes used below.
    return R"({"slot":7,"edit":)" + wire::encode(edit).text + "}";
}

class LargeConfig : public test::DriverFixture {
  protected:
    // The path is kept because the failed commit test writes its changed image beside this file.
    void serve_image(const driver::ConfigImage& image) {
        image_file_ = file("served", image);
        serve({"--image", image_file_});
    }

    // The reply text of one operation, or its failure text.
    std::string reply(std::string_view op, std::string_view args = "null") {
        const auto parsed = json::parse_json(args);
        // The message is evaluated when the check fails, which is the case in which there is an
        // error to read. The check does not stop the test; dispatch then gets a default Json.
        EXPECT_TRUE(parsed) << parsed.error();
        const auto result = dispatch(state_, op, parsed.value_or(json::Json()));
        // A failure comes back as text with a prefix, so a test can compare the exact message, and
        // a starts_with check on JSON rejects it.
        return result ? result->text : "failed: " + result.error();
    }

    std::string image_file_;
    AppState state_;
};

// Checks the input of the other tests: if this fails with them, the generated image has changed,
// not necessarily the replies. The expected size is 4,065,640 bytes.
TEST_F(LargeConfig, TheImageIsAsLargeAsMeant) {
    EXPECT_EQ(large_image().size(), 40 + 700 * 5184 + 300 * 1456);
    EXPECT_EQ(digest(large_image()), 14830429537506521218u);
}

TEST_F(LargeConfig, ReadingRepliesAreByteForByteAsBefore) {
    serve_image(large_image());
    const std::string init = reply("init");
    // Stops at a failure text or a wrong shape before the digest, which could say only that
    // something differs.
    ASSERT_TRUE(init.starts_with(R"({"active":true,"devices":[)"));
    EXPECT_EQ(init.size(), 922853u);
    EXPECT_EQ(digest(init), 14654212058438621936u);
    // An unchanged driver read again gives the same document.
    EXPECT_EQ(reply("refresh"), init);
}

// The steps build on each other through state_ and the simulated driver, so their order is part of
// the expected digests. Checking driver_image() as well shows what was written, not just what was
// replied.
TEST_F(LargeConfig, WritingRepliesAndImagesAreByteForByteAsBefore) {
    serve_image(large_image());
    (void)reply("init");
    const std::string applied = reply("apply", apply_args());
    ASSERT_TRUE(applied.starts_with(R"({"state":{"active":true,)"));
    EXPECT_EQ(applied.size(), 922645u);
    EXPECT_EQ(digest(applied), 12669614930266095691u);
    EXPECT_EQ(digest(driver_image()), 10343702257855421065u);

    const std::string device =
        reply("device_apply", R"({"index":3,"config":{"disabled":true,"dpi":1600,"lock_time":true,)"
                              R"("original":false,"polling":500}})");
    ASSERT_TRUE(device.starts_with(R"({"active":true,)"));
    EXPECT_EQ(digest(device), 5914629632130964458u);
    EXPECT_EQ(digest(driver_image()), 11457107528611276759u);

    const std::string undone = reply("undo");
    ASSERT_TRUE(undone.starts_with(R"({"active":true,)"));
    EXPECT_EQ(digest(undone), 10820195369153272672u);
    // Back to the configuration the apply wrote.
    EXPECT_EQ(digest(driver_image()), 10343702257855421065u);
}

TEST_F(LargeConfig, AFailedCommitWritesNothingAndSaysWhy) {
    serve_image(large_image());
    (void)reply("init");
    driver::ConfigImage changed = large_image();
    // Flipping a bit guarantees a difference whatever the byte held. Offset 100 lies past the 40
    // header bytes, so the counts stay intact.
    changed[100] ^= 1;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the simulator reads the file.
    std::ofstream(image_file_ + ".changed", std::ios::binary)
        .write(reinterpret_cast<const char*>(changed.data()),
               static_cast<std::streamsize>(changed.size()));
    // Changes the driver after init has read it, which is what makes the next apply a conflict.
    // Had this write failed, that apply would have no conflict to report.
    ASSERT_EQ(test::run_sim({"write", image_file_ + ".changed"}).exit_code, 0);
    EXPECT_EQ(reply("apply", apply_args()),
              "failed: Конфигурация изменилась в другом окне. Обновите драйвер и повторите "
              "изменение.");
    EXPECT_EQ(driver_image(), changed);
}

// The whole road out of the program: the envelope, the reply script and the
// host's output line, which is written in pieces of 1 MiB.
TEST_F(LargeConfig, TheHostsReplyLinesAreByteForByteAsBefore) {
    // With 1500 profiles the init line has 2,046,193 bytes and crosses the boundary at 1,048,576;
    // the default 700 give a reply of 922,853 bytes, which would fit in one piece.
    serve_image(large_image(1500, 300));
    test::ChildProcess host(test::program_path("kelvane-headless"), {},
                            test::isolated_environment(temp_), folder_ / "host.txt");
    const auto post = [&](int id, const std::string& op, const std::string& args) {
        const std::string call =
            R"({"id":)" + std::to_string(id) + R"(,"op":")" + op + R"(","args":)" + args + "}";
        // The call is itself JSON but travels as a string inside the outer object. dump() escapes
        // its quotes and keeps everything on one line, as the line-based exchange needs.
        host.write_line(nlohmann::json{{"post", call}}.dump());
        // A timeout yields an empty string, so it shows up as a failed size or digest check.
        return host.read_line(std::chrono::seconds(60)).value_or("");
    };
    const std::string init = post(1, "init", "null");
    EXPECT_EQ(init.size(), 2046193u);
    EXPECT_EQ(digest(init), 12589116083220624960u);
    const std::string applied = post(2, "apply", apply_args());
    EXPECT_EQ(digest(applied), 15937928606748251692u);
}

}  // namespace
}  // namespace kelvane::app
