#include "platform/Picture.h"
#include "platform/Canvas.h"
namespace peldo {
struct Picture::Impl {};
Picture::Picture() : d(std::make_unique<Impl>()) {}
Picture::~Picture() = default;
bool Picture::Load(const std::string&) { return false; }  // TODO
void Picture::Clear() {}
bool Picture::Empty() const { return true; }
bool Picture::SetSize(int, int) { return false; }
void Picture::Draw(Canvas&, int, int) {}
}
