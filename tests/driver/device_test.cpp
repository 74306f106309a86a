// The device protocol end to end, against the real glissor-sim process in a
// private runtime folder.

#include "driver/device.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "driver/config_image.hpp"
#include "driver/runtime_folder.hpp"
#include "driver/socket_protocol.hpp"
#include "engine/bytes.hpp"
#include "engine/profile_record.hpp"
#include "os/posix/unique_fd.hpp"
#include "support/child_process.hpp"
#include "support/driver_fixture.hpp"

namespace kelvane::driver {
namespace {

using test::run_sim;
using test::SimProcess;
using Clock = std::chrono::steady_clock;

// The same text is expected from open_driver and in the stderr of glissor-sim's read command, so
// both must change together.
constexpr const char* device_busy =
    "Драйвер занят. Закройте другой редактор и обновите подключение.";
constexpr const char* lock_busy = "Драйвер занят другой записью. Повторите применение.";

using DeviceTest = test::DriverFixture;

// A missing driver isn't an error: open_driver succeeds with an empty optional, and keeps its
// error for a driver that is there but can't be used. Three kinds of absence are tried: no socket,
// a dead socket and no folder.
TEST_F(DeviceTest, NotPresentWithoutAServer) {
    auto opened = open_driver();
    ASSERT_TRUE(opened.has_value()) << opened.error();
    EXPECT_FALSE(opened->has_value());

    // A socket left behind with nobody serving it.
    {
        // bind creates the socket file, and closing the descriptor at the end of the block doesn't
        // remove it. As listen is never called, a later connect finds the file but is refused.
        UniqueFd stale(::socket(AF_UNIX, SOCK_STREAM, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = runtime::socket_path();
        std::strcpy(address.sun_path, path.c_str());
        ASSERT_EQ(::bind(stale.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    ASSERT_TRUE(std::filesystem::exists(runtime::socket_path()));
    opened = open_driver();
    ASSERT_TRUE(opened.has_value()) << opened.error();
    EXPECT_FALSE(opened->has_value());

    // A runtime folder that does not exist.
    ::setenv("XDG_RUNTIME_DIR", (folder_ / "missing").c_str(), 1);
    opened = open_driver();
    ASSERT_TRUE(opened.has_value()) << opened.error();
    EXPECT_FALSE(opened->has_value());
}

TEST_F(DeviceTest, BusyWhileAnotherProgramHoldsTheDevice) {
    serve();
    SimProcess holder({"hold", "30"});
    // The test has to wait for this line: before it the holder may not have the device yet, and
    // open_driver could succeed.
    ASSERT_EQ(holder.read_line().value_or(""), "glissor-sim: holding the device");

    const auto opened = open_driver();
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error(), device_busy);
    const auto other = run_sim({"read", (folder_ / "x").string()});
    EXPECT_EQ(other.exit_code, 1);
    EXPECT_NE(other.err.find(device_busy), std::string::npos) << other.err;

    holder.signal(SIGTERM);
    holder.wait();
    EXPECT_TRUE(read_once().has_value());
}

// A client that has closed is gone at once: back-to-back opens from
// different processes never meet a spurious "busy".
TEST_F(DeviceTest, ClosedClientsAreGoneAtOnce) {
    serve();
    const std::string copy = (folder_ / "copy").string();
    for (int round = 0; round < 8; ++round) {
        const auto other = run_sim({"read", copy});
        ASSERT_EQ(other.exit_code, 0) << "round " << round << ": " << other.err;
        const auto image = read_once();
        ASSERT_TRUE(image.has_value()) << "round " << round << ": " << image.error();
    }
    // The same again within one process: the device closes when opened leaves its scope, just
    // before the next round opens it. The check asks for success first and then for a driver that
    // is present.
    for (int round = 0; round < 50; ++round) {
        const auto opened = open_driver();
        ASSERT_TRUE(opened && *opened) << "round " << round;
    }
}

TEST_F(DeviceTest, RefusesOtherVersions) {
    struct Case {
        std::vector<std::string> flags;
        std::string ending;
    };
    // With 8 version bytes only two of the three 4-byte numbers arrive. 4294967295 is the largest
    // unsigned 32-bit number and would show as -1 if it were printed as signed.
    const Case cases[] = {
        {{"--version", "1.6.2"}, "1.6.2."},
        {{"--version-bytes", "8"}, "1.7.0."},  // the missing patch shows as 0
        {{"--version", "4294967295.7.0"}, "4294967295.7.0."},
        {{"--version-bytes", "0"}, "0.0.0."},
    };
    for (const Case& c : cases) {
        serve(c.flags);
        const auto opened = open_driver();
        ASSERT_FALSE(opened.has_value()) << c.ending;
        EXPECT_EQ(opened.error(), "Требуется Glissor 1.7.0. Драйвер сообщил версию " + c.ending);
        stop();
    }
}

TEST_F(DeviceTest, ReadsTheDefaultImage) {
    serve();
    const auto image = read_once();
    ASSERT_TRUE(image.has_value()) << image.error();
    EXPECT_EQ(*image, default_image());
}

// With no profiles and no devices the header is the whole image: one request.
// The server grows the image after every header read, so a second request
// would see another image.
TEST_F(DeviceTest, EmptyImageIsReadInOneRequest) {
    const ConfigImage empty = header_only(0, 0);
    serve({"--image", file("empty", empty), "--grow-after-header"});
    const auto image = read_once();
    ASSERT_TRUE(image.has_value()) << image.error();
    EXPECT_EQ(*image, empty);

    // So is the compared read, whatever it expected.
    for (const ConfigImage& expected : {empty, header_only(1, 0)}) {
        // The image has grown since the last header read, so only a new server starts from the
        // empty one again.
        stop();
        serve({"--image", file("empty", empty), "--grow-after-header"});
        const auto compared = read_once_unless(expected);
        ASSERT_TRUE(compared.has_value()) << compared.error();
        // value_or puts in the empty image when nothing was returned, so this line can't fail in
        // the equal case. The next line covers that: a value is present just when the driver's
        // image differs from the expected one.
        EXPECT_EQ(compared->value_or(empty), empty);
        EXPECT_EQ(compared->has_value(), expected != empty);
    }
}

TEST_F(DeviceTest, ReadFailures) {
    struct Case {
        std::vector<std::string> flags;
        std::string text;
    };
    // The file holds a bare header of 40 bytes. Its count, which stands for 40 + 12946 * 5184 =
    // 67,112,104 bytes, is enough for the refusal.
    const std::string too_large = file("too-large", header_only(12946, 0));
    // A read can fail at several stages: a header one byte short, an image that grew between the
    // header and the whole read, counts that don't agree with the bytes received, and a size over
    // the limit. Each has its own text, so the user learns which it was.
    const Case cases[] = {
        {{"--header-bytes", "39"}, "Драйвер вернул неполный заголовок."},
        {{"--grow-after-header"}, "Конфигурация изменилась во время чтения. Обновите данные."},
        {{"--counts-lie"}, "Размер конфигурации изменился при чтении."},
        {{"--image", too_large}, "Слишком большая конфигурация драйвера."},
    };
    for (const Case& c : cases) {
        serve(c.flags);
        const auto image = read_once();
        ASSERT_FALSE(image.has_value()) << c.flags[0];
        EXPECT_EQ(image.error(), c.text) << c.flags[0];
        // The compared read fails alike, whatever it expected.
        for (const ConfigImage& expected : {default_image(), header_only(0, 0)}) {
            const auto compared = read_once_unless(expected);
            ASSERT_FALSE(compared.has_value()) << c.flags[0];
            EXPECT_EQ(compared.error(), c.text) << c.flags[0];
        }
        stop();
    }
}

TEST_F(DeviceTest, WriteFailuresShowTheSystemError) {
    serve({"--refuse-writes"});
    {
        // The inner block closes the device before the server is stopped and another one started.
        const auto device = open();
        ASSERT_TRUE(device);
        const auto written = write_image(*device, default_image());
        ASSERT_FALSE(written.has_value());
        EXPECT_EQ(written.error(), "Ошибка обмена с драйвером. Permission denied (os error 13)");
    }
    stop();

    serve();
    ConfigImage broken = default_image();
    // This leaves 5223 bytes, while the counts in the header still call for 5224.
    broken.pop_back();
    {
        const auto device = open();
        ASSERT_TRUE(device);
        const auto written = write_image(*device, broken);
        ASSERT_FALSE(written.has_value());
        EXPECT_EQ(written.error(), "Ошибка обмена с драйвером. Invalid argument (os error 22)");
        // The device stays usable and the driver keeps its image.
        const auto image = read_image(*device);
        ASSERT_TRUE(image.has_value()) << image.error();
        EXPECT_EQ(*image, default_image());
    }
}

TEST_F(DeviceTest, RoundTrips) {
    serve();
    ConfigImage edited = default_image();
    bytes::store<double>(profile_record(bytes::Bytes(edited), 0), layout::profile::rotation, 3.5);
    {
        const auto device = open();
        ASSERT_TRUE(device);
        ASSERT_TRUE(write_image(*device, edited).has_value());
        const auto back = read_image(*device);
        ASSERT_TRUE(back.has_value()) << back.error();
        EXPECT_EQ(*back, edited);
    }

    // Close to the 64 MiB limit: 12945 profiles, each one noise with its own
    // number in front.
    ConfigImage large(40 + 12945 * layout::profile_size, 0);
    // One noise record is copied into every slot, and only its first four bytes are then changed.
    // Without those numbers, records swapped on the way would still compare equal.
    std::array<std::uint8_t, layout::profile_size> record{};
    std::mt19937 noise(3);
    for (auto& b : record) {
        b = static_cast<std::uint8_t>(noise());
    }
    for (std::uint32_t k = 0; k < 12945; ++k) {
        const auto slot = profile_record(bytes::Bytes(large), k);
        std::copy(record.begin(), record.end(), slot.begin());
        bytes::store<std::uint32_t>(slot, 0, k);
    }
    bytes::store<std::uint32_t>(large, image_layout::profile_count, 12945);
    ASSERT_EQ(check_frame_exact(large).value(), 67'106'920u);
    {
        const auto device = open();
        ASSERT_TRUE(device);
        ASSERT_TRUE(write_image(*device, large).has_value());
        const auto back = read_image(*device);
        ASSERT_TRUE(back.has_value()) << back.error();
        // Comparing inside EXPECT_TRUE keeps a failure from printing two images of nearly 64 MiB.
        EXPECT_TRUE(*back == large);

        // Compared as it arrives: nothing kept when equal; otherwise the
        // driver's whole image, also when the first difference comes late
        // or the sizes differ.
        const auto same = read_image_unless(*device, large);
        ASSERT_TRUE(same.has_value()) << same.error();
        EXPECT_FALSE(*same);
        ConfigImage late = large;
        // One bit differs in the third byte from the end, after some 67 million equal bytes. Those
        // must be in the result as well, so a reader can't simply drop what has matched so far.
        late[late.size() - 3] ^= 1;
        for (const ConfigImage& expected : {late, default_image(), header_only(0, 0)}) {
            const auto differs = read_image_unless(*device, expected);
            ASSERT_TRUE(differs.has_value()) << differs.error();
            ASSERT_TRUE(*differs);
            EXPECT_TRUE(**differs == large);
        }
    }

    // Another program writes; this one reads what it wrote.
    const auto other = run_sim({"write", file("edited", edited)});
    // The device was closed with the block above; still open, it would have made the other program
    // fail as busy.
    ASSERT_EQ(other.exit_code, 0) << other.err;
    const auto image = read_once();
    ASSERT_TRUE(image.has_value()) << image.error();
    EXPECT_TRUE(*image == edited);
}

TEST_F(DeviceTest, ReadbackCanDiffer) {
    serve({"--readback-differs"});
    const auto device = open();
    ASSERT_TRUE(device);
    // A write that reports success doesn't prove that the driver kept these bytes; reading back
    // shows it. The size stays the same here, so comparing sizes wouldn't be enough.
    ASSERT_TRUE(write_image(*device, default_image()).has_value());
    const auto back = read_image(*device);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(back->size(), default_image().size());
    EXPECT_NE(*back, default_image());
}

TEST_F(DeviceTest, EveryRequestCanBeSlow) {
    serve({"--delay-ms", "150"});
    const auto start = Clock::now();
    EXPECT_TRUE(read_once().has_value());  // version, header, whole image
    // Three requests of 150 ms make 450. The bound of 400 leaves some slack, yet two delayed
    // requests, 300 ms, would normally fall short of it.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(400));
}

TEST_F(DeviceTest, OneServerPerSocket) {
    serve();
    const auto second = run_sim({"serve"});
    EXPECT_EQ(second.exit_code, 1);
    EXPECT_TRUE(read_once().has_value());
}

// Garbage ends that client's connection, never the server.
TEST_F(DeviceTest, GarbageDoesNotTakeTheServerDown) {
    serve();
    const auto connect_raw = [] {
        UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = runtime::socket_path();
        std::strcpy(address.sun_path, path.c_str());
        // EXPECT is needed here: ASSERT returns without a value on failure, which doesn't compile
        // in a lambda that returns a descriptor.
        EXPECT_EQ(::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        return fd;
    };
    const auto send_bytes = [](const UniqueFd& fd, bytes::ConstBytes data) {
        // The server may already have hung up. Without MSG_NOSIGNAL the send could then raise
        // SIGPIPE and end the test process.
        return ::send(fd.get(), data.data(), data.size(), MSG_NOSIGNAL);
    };

    {  // random bytes, then gone
        const UniqueFd fd = connect_raw();
        std::array<std::uint8_t, 256> noise{};
        std::mt19937 random(11);
        for (auto& b : noise) {
            b = static_cast<std::uint8_t>(random());
        }
        send_bytes(fd, noise);
    }
    {  // a request larger than any image: the server hangs up
        const UniqueFd fd = connect_raw();
        // Announces 4294967295 bytes and sends none of them, so the server has to decide from the
        // request header alone.
        send_bytes(fd, link::encode(link::RequestHeader{control_code::write_image, 0xFFFFFFFF, 0}));
        std::array<std::uint8_t, 16> rest{};
        ssize_t got = 0;
        do {
            got = ::recv(fd.get(), rest.data(), rest.size(), 0);
        } while (got > 0);
        EXPECT_EQ(got, 0);  // hello, then the end of the connection
    }
    {  // a truncated write
        const UniqueFd fd = connect_raw();
        // Promises 5224 bytes, delivers 100 and closes. The read at the end of the test shows that
        // the partial write left the image as it was.
        send_bytes(fd, link::encode(link::RequestHeader{control_code::write_image, 5224, 0}));
        send_bytes(fd, std::array<std::uint8_t, 100>{});
    }
    {  // an unknown request is refused and the connection stays
        const UniqueFd fd = connect_raw();
        std::array<std::uint8_t, link::hello_size + link::reply_header_size> reply{};
        send_bytes(fd, link::encode(link::RequestHeader{0x1234, 0, 64}));
        std::size_t have = 0;
        // A stream can deliver the hello and the reply in pieces, so reading goes on until both
        // are complete. A result of 0 or -1 before that stops the test.
        while (have < reply.size()) {
            const ssize_t got = ::recv(fd.get(), reply.data() + have, reply.size() - have, 0);
            ASSERT_GT(got, 0);
            have += static_cast<std::size_t>(got);
        }
        const auto header = link::decode_reply(bytes::ConstBytes(reply).subspan(link::hello_size));
        EXPECT_EQ(header.error, ENOTTY);
        EXPECT_EQ(header.count, 0u);
    }
    connect_raw();  // connects and leaves at once

    const auto image = read_once();
    ASSERT_TRUE(image.has_value()) << image.error();
    EXPECT_EQ(*image, default_image());
}

TEST_F(DeviceTest, LockIsReleasedWithItsScope) {
    for (int round = 0; round < 3; ++round) {
        const auto start = Clock::now();
        const auto lock = lock_writes();
        ASSERT_TRUE(lock.has_value()) << lock.error();
        // The lock is released at the end of each round. Were it kept, the next round would wait
        // for the time-out of about 4 seconds and miss this bound.
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    }
    // Releasing the lock leaves its file in place, so the file's presence doesn't mean that
    // somebody holds the lock.
    EXPECT_TRUE(std::filesystem::exists(runtime::lock_path()));
}

TEST_F(DeviceTest, LockHeldElsewhereTimesOut) {
    // The holder keeps the lock for 5 seconds, longer than the time-out of about 4, so lock_writes
    // has to give up first. No server runs here: the lock doesn't depend on one.
    SimProcess other({"lock", "5"});
    ASSERT_EQ(other.read_line().value_or(""), "glissor-sim: holding the write lock");
    const auto start = Clock::now();
    const auto lock = lock_writes();
    const auto waited = Clock::now() - start;
    ASSERT_FALSE(lock.has_value());
    EXPECT_EQ(lock.error(), lock_busy);
    EXPECT_GE(waited, std::chrono::milliseconds(3900));
}

TEST_F(DeviceTest, KilledLockHolderBlocksNobody) {
    SimProcess other({"lock", "60"});
    ASSERT_EQ(other.read_line().value_or(""), "glissor-sim: holding the write lock");
    // SIGKILL gives the holder no chance to clean up, so the lock has to go with the process. It
    // was asked to hold for 60 seconds, so it can't have let go by itself in time.
    other.signal(SIGKILL);
    other.wait();
    const auto start = Clock::now();
    const auto lock = lock_writes();
    ASSERT_TRUE(lock.has_value()) << lock.error();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
}

TEST_F(DeviceTest, FallbackFolderIsPrivate) {
    ::unsetenv("XDG_RUNTIME_DIR");
    const auto folder = runtime::folder();
    EXPECT_EQ(folder, "/tmp/glissor-" + std::to_string(::geteuid()));
    ASSERT_TRUE(runtime::prepare_folder(true).has_value());
    const auto perms = std::filesystem::status(folder).permissions();
    // The mask keeps the nine access bits, which must come to 0700: the folder lies in /tmp, which
    // other users share.
    EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_all);
}

}  // namespace
}  // namespace kelvane::driver
