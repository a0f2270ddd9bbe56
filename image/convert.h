#pragma once
// The whole pager configuration between the record pager_info and the image
// data, field by field through the codecs of image/vem.h.

// Before a pager is programmed. Bytes and bits that no codec owns keep what
// the last pager read left in them; the CHINA / TEV bit is always set.
void pager_info_to_data();

// After a pager has been read. Members without a place in the image keep
// their values.
void data_to_pager_info();
