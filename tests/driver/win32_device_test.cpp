// The device protocol on Windows end to end: the Windows port against the
// stand-in kernel driver glissor.sys in Wine's driver host, served by
// glissor-sim.exe, and the write lock as a named mutex shared by processes.
//
// Not covered here: glissor.sys refuses a second open with a sharing
// violation, but Wine opens the device anyway, so the "device busy" text
// cannot be produced through the driver.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "driver/config_image.hpp"
#include "driver/device.hpp"
#include "engine/bytes.hpp"
#include "engine/profile_record.hpp"
#include "support/child_process.hpp"
#include "support/driver_fixture.hpp"

namespace kelvane::driver {
namespace {

using test::run_sim;
using test::SimProcess;
using Clock = std::chrono::steady_clock;

constexpr const char* exchange_failed = "Ошибка обмена с драйвером. ";
constexpr const char* lock_busy = "Драйвер занят другой записью. Повторите применение.";

using Win32DeviceTest = test::DriverFixture;

// A failure text that carries the system's message for `code`, whatever its
// words (Wine's are not Windows', and their language follows the system).
void expect_os_failure(const std::string& text, const std::string& prefix, int code) {
    EXPECT_EQ(text.rfind(prefix, 0), 0U) << text;
    const std::string ending = " (os error " + std::to_string(code) + ")";
    ASSERT_GE(text.size(), prefix.size() + ending.size()) << text;
    EXPECT_EQ(text.substr(text.size() - ending.size()), ending) << text;
    EXPECT_GT(text.size(), prefix.size() + ending.size()) << "no system message: " << text;
}

TEST_F(Win32DeviceTest, NotPresentOnceTheDriverStops) {
    serve();
    ASSERT_TRUE(read_once().has_value());
    stop();  // the server stops the driver and removes its service
    const auto opened = open_driver();
    ASSERT_TRUE(opened.has_value()) << opened.error();
    EXPECT_FALSE(opened->has_value());
    const auto other = run_sim({"read", (folder_ / "x").string()});
    EXPECT_EQ(other.exit_code, 1);
    EXPECT_NE(other.err.find("not present"), std::string::npos) << other.err;
}

TEST_F(Win32DeviceTest, ReadsWritesAndReadsBack) {
    serve();
    const auto first = read_once();
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_EQ(*first, default_image());

    ConfigImage edited = default_image();
    bytes::store<double>(profile_record(bytes::Bytes(edited), 0), layout::profile::rotation, 3.5);
    {
        const auto device = open();
        ASSERT_TRUE(device);
        ASSERT_TRUE(write_image(*device, edited).has_value());
        const auto back = read_image(*device);
        ASSERT_TRUE(back.has_value()) << back.error();
        EXPECT_EQ(*back, edited);
        // Compared as it arrives: nothing kept when the driver holds it.
        const auto same = read_image_unless(*device, edited);
        ASSERT_TRUE(same.has_value()) << same.error();
        EXPECT_FALSE(*same);
    }

    // Some 16 MiB through the kernel's buffered requests (Wine copies every
    // request's buffers through its server: the 64 MiB limit itself would
    // cost many seconds).
    constexpr std::uint32_t profiles = 3200;
    ConfigImage large(layout::header_size + profiles * layout::profile_size, 0);
    for (std::uint32_t k = 0; k < profiles; ++k) {
        bytes::store<std::uint32_t>(profile_record(bytes::Bytes(large), k), 0, k * 2654435761U);
    }
    bytes::store<std::uint32_t>(large, image_layout::profile_count, profiles);
    {
        const auto device = open();
        ASSERT_TRUE(device);
        ASSERT_TRUE(write_image(*device, large).has_value());
        const auto back = read_image(*device);
        ASSERT_TRUE(back.has_value()) << back.error();
        EXPECT_TRUE(*back == large);
    }

    // Another program writes, this one reads what it wrote.
    const auto other = run_sim({"write", file("edited", edited)});
    ASSERT_EQ(other.exit_code, 0) << other.err;
    const auto image = read_once();
    ASSERT_TRUE(image.has_value()) << image.error();
    EXPECT_TRUE(*image == edited);
}

// One server at a time; one that was killed leaves its driver running, and
// the next server replaces it.
TEST_F(Win32DeviceTest, OneServerAtATimeAndAKilledOneIsReplaced) {
    serve();
    const auto second = run_sim({"serve"});
    EXPECT_EQ(second.exit_code, 1);
    EXPECT_NE(second.err.find("another server is serving"), std::string::npos) << second.err;
    ASSERT_TRUE(read_once().has_value());

    server_->signal(0);  // TerminateProcess: no clean-up
    ASSERT_TRUE(server_->wait().has_value());
    serve({"--version", "1.6.2"});
    const auto opened = open_driver();
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error(), "Требуется Glissor 1.7.0. Драйвер сообщил версию 1.6.2.");
}

TEST_F(Win32DeviceTest, RefusesOtherVersionsAndShortVersionReplies) {
    struct Case {
        std::vector<std::string> flags;
        std::string ending;
    };
    const Case cases[] = {
        {{"--version", "1.6.2"}, "1.6.2."},
        {{"--version-bytes", "8"}, "1.7.0."},  // the missing patch shows as 0
    };
    for (const Case& c : cases) {
        serve(c.flags);
        const auto opened = open_driver();
        ASSERT_FALSE(opened.has_value()) << c.ending;
        EXPECT_EQ(opened.error(), "Требуется Glissor 1.7.0. Драйвер сообщил версию " + c.ending);
        stop();
    }
}

TEST_F(Win32DeviceTest, ShortAndChangingReadsFail) {
    struct Case {
        std::vector<std::string> flags;
        std::string text;
    };
    const std::string too_large = file("too-large", header_only(12946, 0));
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
        stop();
    }
}

TEST_F(Win32DeviceTest, FailedRequestsShowTheSystemError) {
    serve({"--refuse-writes"});
    {
        const auto device = open();
        ASSERT_TRUE(device);
        const auto written = write_image(*device, default_image());
        ASSERT_FALSE(written.has_value());
        expect_os_failure(written.error(), exchange_failed, ERROR_ACCESS_DENIED);
    }
    stop();

    serve();
    const auto device = open();
    ASSERT_TRUE(device);
    ConfigImage broken = default_image();
    broken.pop_back();
    const auto written = write_image(*device, broken);
    ASSERT_FALSE(written.has_value());
    expect_os_failure(written.error(), exchange_failed, ERROR_INVALID_PARAMETER);

    // What the driver answers to requests editors never send.
    std::vector<std::uint8_t> small(layout::header_size + 1, 0);
    const auto short_buffer = port::control(device->native(), control_code::read_image, {}, small);
    ASSERT_FALSE(short_buffer.has_value());
    EXPECT_EQ(short_buffer.error().code, static_cast<std::uint32_t>(ERROR_INSUFFICIENT_BUFFER));
    const auto unknown = port::control(device->native(), 0x8888222C, {}, small);
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().code, static_cast<std::uint32_t>(ERROR_INVALID_FUNCTION));
    EXPECT_FALSE(unknown.error().message.empty());

    // The device stays usable and the driver keeps its image.
    const auto image = read_image(*device);
    ASSERT_TRUE(image.has_value()) << image.error();
    EXPECT_EQ(*image, default_image());
}

TEST_F(Win32DeviceTest, ReadbackCanDiffer) {
    serve({"--readback-differs"});
    const auto device = open();
    ASSERT_TRUE(device);
    ASSERT_TRUE(write_image(*device, default_image()).has_value());
    const auto back = read_image(*device);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(back->size(), default_image().size());
    EXPECT_NE(*back, default_image());
}

TEST_F(Win32DeviceTest, LockIsReleasedWithItsScope) {
    for (int round = 0; round < 3; ++round) {
        const auto start = Clock::now();
        const auto lock = lock_writes();
        ASSERT_TRUE(lock.has_value()) << lock.error();
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    }
}

TEST_F(Win32DeviceTest, LockHeldByAnotherProcessTimesOut) {
    SimProcess other({"lock", "30"});
    ASSERT_EQ(other.read_line().value_or(""), "glissor-sim: holding the write lock");
    const auto start = Clock::now();
    const auto lock = lock_writes();
    const auto waited = Clock::now() - start;
    ASSERT_FALSE(lock.has_value());
    EXPECT_EQ(lock.error(), lock_busy);
    EXPECT_GE(waited, std::chrono::milliseconds(3900));
    other.signal(0);  // it does not stop when its input closes
}

// A mutex whose holder dies is abandoned while others have it open; once
// its last handle closes it is gone, and the next editor makes it afresh.
TEST_F(Win32DeviceTest, LockOfAKilledHolderIsTakenOver) {
    {
        SimProcess other({"lock", "60"});
        ASSERT_EQ(other.read_line().value_or(""), "glissor-sim: holding the write lock");
        const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, L"Local\\Kelvane.Write.1.7.0");
        ASSERT_NE(mutex, nullptr);
        other.signal(0);  // TerminateProcess
        ASSERT_TRUE(other.wait().has_value());
        EXPECT_EQ(::WaitForSingleObject(mutex, 0), static_cast<DWORD>(WAIT_ABANDONED));
        ::ReleaseMutex(mutex);
        ::CloseHandle(mutex);
    }

    // An editor waiting for the lock when its holder is killed takes it over.
    SimProcess other({"lock", "60"});
    ASSERT_EQ(other.read_line().value_or(""), "glissor-sim: holding the write lock");
    auto waiting = std::async(std::launch::async, [] { return lock_writes(); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    other.signal(0);
    const auto lock = waiting.get();
    ASSERT_TRUE(lock.has_value()) << lock.error();
}

}  // namespace
}  // namespace kelvane::driver
