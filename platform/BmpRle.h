#pragma once
// The run-length compressed pixels of a bitmap file (RLE8, RLE4), read with
// every run, absolute run and delta held against the width and height.
#include <cstddef>
#include <string>
#include <vector>

// Decodes the pixel data of a bottom-up bitmap of width x height pixels, bits
// 8 (RLE8) or 4 (RLE4), into one palette index a pixel, row by row from the
// bottom row up (width * height entries; what the data never reaches is 0).
// A run or delta that leaves its row or the image, an absolute run cut short
// or an unknown bit depth refuses the data: false, and *why says where.
bool DecodeBmpRle(const unsigned char* data, size_t size, int width, int height, int bits,
                  std::vector<unsigned char>* indices, std::string* why);
