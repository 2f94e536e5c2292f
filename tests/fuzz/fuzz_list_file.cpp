// List files: whatever loads is saved, and the saved file must load back as
// the very same entries.
#include "fuzz_support.h"

#include "platform/StringList.h"
#include "platform/TextDecoding.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string original = peldo_fuzz::ScratchPath("list.txt");
  const std::string saved = peldo_fuzz::ScratchPath("saved.txt");
  peldo_fuzz::WriteScratch(original, std::string_view(reinterpret_cast<const char*>(data), size));
  std::vector<std::string> lines;
  // A file the loader refuses ends the run without a finding; only loaded lists are checked.
  if (!peldo::LoadListFile(original, lines))
    return 0;
  // The limit counts characters, not bytes: an entry of 255 passes, one of 256 fails.
  for (const std::string& line : lines)
    if (peldo::CharacterCount(line) > 255)
      peldo_fuzz::Fail("an entry of more than 255 characters");
  if (!peldo::SaveListFile(saved, lines))
    peldo_fuzz::Fail("the list could not be saved");
  // A second vector keeps the first load intact for the comparison.
  std::vector<std::string> again;
  if (!peldo::LoadListFile(saved, again))
    peldo_fuzz::Fail("the saved list could not be loaded");
  // Entries are compared in number, order and content, not the two files' bytes, which may differ.
  if (again != lines)
    peldo_fuzz::Fail("the saved list loads back different");
  return 0;
}
