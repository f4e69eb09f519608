// Registration of shown pictures in the CG gallery's seen table: a picture the story shows marks
// the table's cell that names it.
#pragma once

#include <cstdint>

// h = 0, then for each byte c (signed): h = (c + NOT h) x 0x1010844B mod 2^32.
uint32_t galleryNameHash(const char* name);
// Marks the first cell naming the image (hash and case-blind name) as seen, unless gallery
// registration is off. Returns the cell index row * 41 + column, or -1.
int32_t registerGalleryImage(const char* name);
