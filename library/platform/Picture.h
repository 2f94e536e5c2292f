// Pictures that "bild" places: Windows bitmaps (BMP), icons (ICO) and Windows
// metafiles (WMF). Loading never trusts the file: a missing, truncated or
// hostile file simply fails. Only regular files are read; a bitmap or icon
// may have at most 64 Mpixel and 32767 pixels a side, and a bitmap must hold
// every row its header promises; a metafile is checked record by record
// before it is ever played (see Wmf.h).
#pragma once

#include <memory>
#include <string>

namespace peldo {

class Canvas;
class PictureImage;

class Picture {
 public:
  Picture();
  ~Picture();

  // Loads the file; its extension (any case) chooses the format. False when
  // the file cannot be read or the extension is none of BMP, ICO, WMF.
  bool Load(const std::string& path);
  // After a Load that failed: true when the file was sound but there was
  // not the memory to decode it (a larger limit would show it).
  bool LackedMemory() const;
  void Clear();
  bool Empty() const;

  // Gives the picture a size in device pixels. A bitmap is cut or extended
  // with white (never scaled); a metafile plays at that size; an icon cannot
  // take a size and fails. Sizes that are not positive or absurdly large fail.
  bool SetSize(int widthPx, int heightPx);

  // Draws the picture at its size with its top-left corner at (x, y).
  void Draw(Canvas& canvas, int x, int y);

 private:
  std::unique_ptr<PictureImage> d;  // made by the graphics part at the first Load
};

}  // namespace peldo
