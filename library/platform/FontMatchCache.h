// The font files fontconfig chose in earlier processes. Reading fontconfig's
// configuration (some fifty XML files) costs a small job about a third of its
// time, while the answer for "arial bold" is the same from one process to the
// next until fonts or configuration change. So each choice is kept in a file
// of the user's cache, with the state (time, size, inode) of every file and
// folder that fontconfig read or searched and the environment it read; a
// process takes the choices only when all of that is unchanged, and asks
// fontconfig otherwise. Each environment has a file of its own, so that hosts
// of different languages or programs do not undo each other's.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace peldo {

struct FontMatch {
  std::string path;
  int index = 0;
  bool sameFamily = false;  // the family asked for, or one bound strongly to it
};

class FontMatchCache {
 public:
  // The cache in files of 'folder'; an empty name keeps nothing.
  explicit FontMatchCache(std::string folder);

  // The process's cache: $XDG_CACHE_HOME/peldo16 (else ~/.cache/peldo16);
  // none with PELDO16_FONT_CACHE=0 or without a home.
  static FontMatchCache& Global();

  // A choice of an earlier process, while everything it depended on is
  // unchanged. 'environment' is what the choice depends on besides files
  // (see Environment()).
  bool Find(const std::string& family, bool bold, bool italic, const std::string& environment,
            FontMatch& match);
  // Keeps a choice fontconfig just made; 'watched' are the files and folders
  // it read or searched for it. Written out at once (a small job ends soon).
  void Remember(const std::string& family, bool bold, bool italic, const std::string& environment,
                const std::vector<std::string>& watched, const FontMatch& match);

  // What fontconfig reads besides files: its version and the variables that
  // choose its configuration and the default language.
  static std::string Environment(int fontconfigVersion);
  // The files and folders fontconfig read or would read, from its current
  // configuration, and the user's configuration places even where missing.
  static std::vector<std::string> WatchedByFontconfig();

 private:
  struct Entry {
    std::string family;
    bool bold = false;
    bool italic = false;
    FontMatch match;
  };
  // Reads the environment's file, once for each environment.
  void LoadFor(const std::string& environment);
  bool Save();

  std::mutex lock_;
  std::string folder_;
  std::string file_;         // of environment_
  bool loaded_ = false;
  bool valid_ = false;       // the file's stamps hold
  std::string environment_;  // the one loaded
  std::vector<std::pair<std::string, std::string>> stamps_;  // path, state
  std::vector<Entry> entries_;
};

}  // namespace peldo
