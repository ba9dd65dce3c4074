// The platform backend behind the shell, one header per concept: the
// application and its event loop, windows, web views, and the application
// menu. Each platform provides them in its own files (here *-gtk.cpp).
#pragma once

#include "shell/platform/application.h"
#include "shell/platform/menu.h"
#include "shell/platform/page_callbacks.h"
#include "shell/platform/webview.h"
#include "shell/platform/window.h"
