#pragma once
// The whole pager configuration between a record and a 128-byte image, field
// by field through the codecs of image/vem.h. Without arguments they work on
// the form's record pager_info and image data.
#include "image/vem.h"
#include "records/pager_info.h"

// Before a pager is programmed. Bytes and bits that no codec owns keep what
// the image held (the last pager read, for the form's); the CHINA / TEV bit is
// always set.
void pager_info_to_data(const PAGER_INFO &info = pager_info, int8u *image = data);

// After a pager has been read. Members without a place in the image keep
// their values.
void data_to_pager_info(const int8u *image = data, PAGER_INFO &info = pager_info);
