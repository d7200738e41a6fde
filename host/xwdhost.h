// xwdhost.h: what a program that hosts the XWD filter includes. It brings
// the plug-in loader, describing, loading and saving XWD files, images as
// row sources and sinks (whole in memory, and as toolkits' RGB bitmaps),
// XWD files as bytes in memory, the other file types the
// host reads and writes, and whole-file conversion. The folders under
// host/ hold the parts; programs need only this header.
#ifndef XWD_HOST_XWDHOST_H
#define XWD_HOST_XWDHOST_H

#include "convert/convert_file.h"
#include "convert/standard_input.h"
#include "convert/standard_output.h"
#include "formats/file_types.h"
#include "image/image.h"
#include "image/memory_image.h"
#include "image/pixels.h"
#include "image/rgb_rows.h"
#include "xwd/filter_library.h"
#include "xwd/xwd_error.h"
#include "xwd/xwd_extent.h"
#include "xwd/xwd_header.h"
#include "xwd/xwd_info.h"
#include "xwd/xwd_load.h"
#include "xwd/xwd_memory.h"
#include "xwd/xwd_probe.h"
#include "xwd/xwd_rows.h"
#include "xwd/xwd_save.h"

#endif // XWD_HOST_XWDHOST_H
