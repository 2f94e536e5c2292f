// A picture that is sound but cannot be decoded for want of memory is no
// damaged file to pass over in silence: "fehler" says so, and a direct job
// with it on a page is not printed.
#include "job_fixture.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>

namespace lifecycle_test {
namespace {

class PictureMemoryTest : public JobTest {};

// A bitmap of 24-bit rows, every row there: sound, and large.
bool WriteLargeBitmap(const std::string& path, int32_t width, int32_t height) {
  std::ofstream out(path, std::ios::binary);
  const uint32_t stride = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
  const uint32_t pixels = stride * static_cast<uint32_t>(height);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("BM", 2);
  u32(54 + pixels);
  u32(0);
  u32(54);
  u32(40);
  u32(static_cast<uint32_t>(width));
  u32(static_cast<uint32_t>(height));
  u16(1);
  u16(24);
  u32(0);
  u32(pixels);
  u32(2835);
  u32(2835);
  u32(0);
  u32(0);
  const std::string row(stride, '\x7f');
  for (int32_t y = 0; y < height; ++y)
    out.write(row.data(), row.size());
  return bool(out);
}

// What this process has mapped now, in bytes.
long long MappedBytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long long kb = 0;
  while (status >> key) {
    if (key == "VmSize:") {
      status >> kb;
      return kb * 1024;
    }
    status.ignore(1 << 16, '\n');
  }
  return 0;
}

TEST_F(PictureMemoryTest, APictureWithoutMemoryFailsThePrintedPage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's shadow memory cannot run under an address-space limit";
#else
  const std::string picture = Path("gross.bmp");
  ASSERT_TRUE(WriteLargeBitmap(picture, 4000, 4000));  // 48 MB of rows, 64 MB decoded
  // In a process of its own, whose address space a limit may shrink.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int faults = 0;
    if (_PRNCOM("begin;1") != 0 || _PRNCOM("T;10;150;vorher") != 0)
      faults |= 1;
    // Room for the job, not for the picture.
    const rlim_t room = static_cast<rlim_t>(MappedBytes() + (24 << 20));
    const rlimit limit{room, room};
    if (::setrlimit(RLIMIT_AS, &limit) != 0)
      faults |= 2;
    if (_PRNCOM(("bild;10;20;150;150;" + picture).c_str()) != 0)
      faults |= 4;
    char reason[256];
    if (_GETPRNS("fehler", reason) != 12 ||
        std::string(reason) != "picture '" + picture + "' cannot be decoded: not enough memory")
      faults |= 8;
    if (_PRNCOM("end") != -1 || _GETPRN("fehler") != 12)
      faults |= 16;
    ::_exit(faults);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "what the child saw wrong (bits)";
  // Nothing was published: the page would lack its picture.
  EXPECT_TRUE(Files("*.pdf").isEmpty()) << Files().join(' ').toStdString();
#endif
}

}  // namespace
}  // namespace lifecycle_test
