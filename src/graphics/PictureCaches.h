#pragma once

#include <QString>

#include "graphics/Picture.h"

// Read-only views of the picture builders' caches, for diagnostics and tests.
namespace PictureCaches {

// Templates held by the tinted-template cache, and the size-and-colour entries of one.
int TintedTemplateCount();
int TintedTemplateEntryCount(const PicturePtr& templatePicture);
bool HoldsTintedTemplate(const PicturePtr& templatePicture);

// Entries of the shared-glyph cache.
int SharedGlyphCount();

}  // namespace PictureCaches
