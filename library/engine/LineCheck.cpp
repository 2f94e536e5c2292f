/*
 * Checks a line in stages that add to one list of messages: its length, its command word, its
 * arguments, then the face or picture it names. The table entry found for the word drives the
 * later stages, so an unknown word ends the check early. Faces are really resolved and pictures
 * really loaded, so the result depends on the machine it runs on.
 */
#include "engine/LineCheck.h"

#include "engine/CommandTable.h"
#include "engine/CommandWords.h"
#include "platform/FontMetrics.h"
#include "platform/Picture.h"

namespace peldo {

namespace {

// Characters, not bytes: the cut counts UTF-8 characters.
size_t Characters(std::string_view line) {
  size_t n = 0;
  // UTF-8 continuation bytes look like 10xxxxxx and are not counted: "ä" is C3 A4 and adds one.
  for (unsigned char c : line)
    n += (c & 0xC0) != 0x80;
  return n;
}

std::string Quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

}  // namespace

std::vector<std::string> CheckLine(std::string_view line, char separator) {
  std::vector<std::string> found;
  if (Characters(line) > kMaxLineChars)
    found.push_back("the line is longer than " + std::to_string(kMaxLineChars) +
                    " characters: the rest is dropped");
  CommandWords words(line, separator);
  const std::string_view word = words.Next();
  const CommandSpec* desc = FindCommand(word);
  if (!desc) {
    found.push_back("unknown command word " + Quoted(word) + ": the line does nothing");
    return found;
  }
  // Next has already taken the command word, so the first argument is read from the word after it.
  const auto checks = CheckArguments(*desc, words);
  const auto args = desc->args();
  // A Missing argument gets no message; 70000 for a 16-bit one is reported as read as 4464.
  for (size_t i = 0; i < args.size(); ++i) {
    const ArgCheck& c = checks[i];
    const std::string what = "the " + std::string(args[i].name) + " of " + Quoted(desc->word);
    // An empty word is the documented way to leave a value at its default.
    if (c.issue == ArgIssue::NotANumber && !c.word.empty())
      found.push_back(Quoted(c.word) + " is not a number, where " + what + " is one");
    else if (c.issue == ArgIssue::Wrapped)
      found.push_back(std::string(c.word) + " does not fit 16 bits: " + what + " is read as " +
                      std::to_string(c.value.i));
  }
  if (desc->id == CommandId::Font && !checks[0].word.empty()) {
    const std::string family(checks[0].word);
    bool substituted = false;
    const FontFace& face = FontFace::Resolve(family, false, false, &substituted);
    if (face.Missing())
      found.push_back("no font: fontconfig finds no face for " + Quoted(family) + ", nor any other");
    else if (substituted)
      found.push_back("the face " + Quoted(family) + " is not installed: " + Quoted(face.family()) +
                      " stands in for it");
  }
  if (desc->id == CommandId::Picture) {
    // Index 4 is tied to the argument order in the command table: moving the file there means
    // changing it here.
    const std::string file(checks[4].word);
    Picture picture;
    if (!picture.Load(file))
      found.push_back("the picture " + Quoted(file) +
                      (picture.LackedMemory() ? " cannot be decoded: not enough memory"
                                              : " cannot be read: it draws nothing"));
  }
  return found;
}

}  // namespace peldo
