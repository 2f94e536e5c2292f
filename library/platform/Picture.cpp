/*
 * Forwards calls to an image object obtained at the first Load; until then the picture is empty
 * and drawing does nothing.
 */
#include "platform/Picture.h"

#include "platform/Canvas.h"
#include "platform/Graphics.h"

namespace peldo {

Picture::Picture() = default;
// Deleting the image needs PictureImage's full type, which the header only declares.
Picture::~Picture() = default;

// The decoders come with the graphics part, loaded with the first picture.
bool Picture::Load(const std::string& path) {
  // Stays null without the graphics part, so the next Load asks again.
  if (!d) {
    GraphicsPart* graphics = Graphics();
    if (!graphics)
      return false;
    d = graphics->NewPicture();
  }
  return d->Load(path);
}

bool Picture::LackedMemory() const { return d && d->LackedMemory(); }

void Picture::Clear() {
  if (d)
    d->Clear();
}

bool Picture::Empty() const { return !d || d->Empty(); }

bool Picture::SetSize(int widthPx, int heightPx) { return d && d->SetSize(widthPx, heightPx); }

void Picture::Draw(Canvas& canvas, int x, int y) {
  if (d && canvas.drawsSomething())
    d->Draw(canvas, x, y);
}

}  // namespace peldo
