// A main for the fuzz harnesses without libFuzzer: feeds every file of the
// given files and folders (folders searched through, in name order) to the
// harness once. The tests run it over the kept corpora, so every input that
// ever found a fault is tried again in every build.
#include "fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  // A harness may change the working folder when it starts.
  std::vector<fs::path> args;
  for (int i = 1; i < argc; ++i)
    args.push_back(fs::absolute(argv[i]));
  LLVMFuzzerInitialize(&argc, &argv);
  std::vector<fs::path> files;
  for (const fs::path& p : args) {
    if (fs::is_directory(p)) {
      for (const auto& e : fs::recursive_directory_iterator(p))
        if (e.is_regular_file())
          files.push_back(e.path());
    } else if (fs::is_regular_file(p)) {
      files.push_back(p);
    } else {
      std::fprintf(stderr, "replay: no such file or folder '%s'\n", p.c_str());
      return 2;
    }
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::fprintf(stderr, "replay: no inputs\n");
    return 2;
  }
  for (const fs::path& f : files) {
    std::ifstream in(f, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  peldo_fuzz::EndGui();
  std::printf("replay: %zu inputs\n", files.size());
  return 0;
}
