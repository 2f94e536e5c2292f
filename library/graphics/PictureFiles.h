// The picture files that "bild" places, decoded (see platform/Picture.h).
#pragma once

#include "platform/Graphics.h"

#include <memory>

namespace peldo {

std::unique_ptr<PictureImage> NewPictureFile();

}  // namespace peldo
