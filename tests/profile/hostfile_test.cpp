// The host file rules: names that differ only in letter case, read-only
// files refused for writing also as root, and locked opens that change
// nothing when they are refused.
#include "platform/hostfile.h"
#include "tests/profile/support.h"

#include <errno.h>

namespace
{

class HostFileTest : public ProfileTest
{
};

TEST_F(HostFileTest, ResolveCase)
{
    put_file(at("b.INI"), "");
    put_file(at("B.ini"), "");
    char out[4096];
    EXPECT_EQ(host_resolve_case(at("B.ini").c_str(), out, sizeof out), 1);
    EXPECT_EQ(std::string(out), at("B.ini")); // the exact name first
    EXPECT_EQ(host_resolve_case(at("b.ini").c_str(), out, sizeof out), 1);
    EXPECT_EQ(std::string(out), at("B.ini")); // else the first variant in byte order
    EXPECT_EQ(host_resolve_case("b.ini", out, sizeof out), 1);
    EXPECT_STREQ(out, "B.ini");
    EXPECT_EQ(host_resolve_case(at("c.ini").c_str(), out, sizeof out), 0);
    EXPECT_EQ(std::string(out), at("c.ini"));
    char tiny[4];
    EXPECT_EQ(host_resolve_case(at("b.ini").c_str(), tiny, sizeof tiny), 0);
}

TEST_F(HostFileTest, ReadOnlyRefusedForEveryWritingOpen)
{
    put_file(at("RO.INI"), "keep");
    ASSERT_EQ(chmod(at("RO.INI").c_str(), 0444), 0);
    EXPECT_EQ(host_is_read_only(at("RO.INI").c_str()), 1);
    for (int flags :
         {0, (int)HOST_OPEN_READ, HOST_OPEN_CREATE | HOST_OPEN_TRUNCATE, (int)HOST_OPEN_APPEND}) {
        errno = 0;
        EXPECT_EQ(host_open_write(at("RO.INI").c_str(), flags, 0644), -1) << flags;
        EXPECT_EQ(errno, EACCES) << flags;
    }
    EXPECT_EQ(host_open_write(at("ro.ini").c_str(), HOST_OPEN_TRUNCATE, 0644), -1); // its variant
    for (const char* mode : {"w", "a", "r+", "w+b"})
        EXPECT_EQ(host_fopen_write(at("RO.INI").c_str(), mode), nullptr) << mode;
    EXPECT_EQ(get_file(at("RO.INI")), "keep");
}

TEST_F(HostFileTest, LockedFileIsNeitherOpenedNorTruncated)
{
    put_file(at("L.INI"), "keep");
    LockHolder holder;
    ASSERT_TRUE(holder.hold(at("L.INI")));
    errno = 0;
    EXPECT_EQ(host_open_write(at("L.INI").c_str(), HOST_OPEN_TRUNCATE, 0644), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
    EXPECT_EQ(host_fopen_write(at("L.INI").c_str(), "w"), nullptr);
    EXPECT_EQ(get_file(at("L.INI")), "keep");
    holder.release();
    int fd = host_open_write(at("L.INI").c_str(), HOST_OPEN_TRUNCATE, 0644);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(get_file(at("L.INI")), "");
    // While we hold it, a second open of our own is refused too.
    EXPECT_EQ(host_open_write(at("L.INI").c_str(), 0, 0644), -1);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    close(fd);
}

TEST_F(HostFileTest, CreateUsesAnExistingCaseVariant)
{
    put_file(at("Dux.Bak"), "old");
    FILE* f = host_fopen_write(at("DUX.BAK").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("new", f);
    fclose(f);
    EXPECT_EQ(get_file(at("Dux.Bak")), "new");
    EXPECT_FALSE(file_exists(at("DUX.BAK")) && get_file(at("DUX.BAK")) != "new");

    int fd = host_open_write(at("FRESH").c_str(), HOST_OPEN_CREATE, 0400);
    EXPECT_GE(fd, 0) << "a file created read-only by its mode is still written";
    close(fd);
    f = host_fopen_write(at("LOG").c_str(), "a");
    ASSERT_NE(f, nullptr);
    fputs("1", f);
    fclose(f);
    f = host_fopen_write(at("LOG").c_str(), "a");
    ASSERT_NE(f, nullptr);
    fputs("2", f);
    fclose(f);
    EXPECT_EQ(get_file(at("LOG")), "12");
    EXPECT_EQ(host_fopen_write(at("LOG").c_str(), "x"), nullptr);
}

TEST_F(HostFileTest, OverlongPathIsRefused)
{
    std::string path = "/tmp/" + std::string(5000, 'x');
    errno = 0;
    EXPECT_EQ(host_open_write(path.c_str(), HOST_OPEN_CREATE, 0644), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);
}

TEST_F(HostFileTest, MissingFileWithoutCreate)
{
    errno = 0;
    EXPECT_EQ(host_open_write(at("NONE").c_str(), HOST_OPEN_READ, 0644), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(file_exists(at("NONE")));
}

} // namespace
