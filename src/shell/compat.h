// The one place that knows which GTK / WebKitGTK versions the shell relies on.
//
// The invoke bridge needs script message handlers that answer (WebKitGTK 2.40) and the custom
// scheme responses with headers and status (2.36); Debian 12 ships 2.40 or later.
#pragma once

#include <webkit2/webkit2.h>

#if !WEBKIT_CHECK_VERSION(2, 40, 0)
#error "WebKitGTK 2.40 or later is needed: the invoke bridge answers through script message replies"
#endif
