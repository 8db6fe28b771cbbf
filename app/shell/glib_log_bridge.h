#pragma once

#include <glib.h>

namespace tessary::app {

// Sends GLib's own log records (GTK, GIO, WebKit) to the process log, under
// the log domain as target and the same filter. Install once, after the log.
void install_glib_log_bridge();

// The writer behind the bridge, exposed for tests.
GLogWriterOutput forward_glib_record(GLogLevelFlags level, const GLogField* fields, gsize n_fields, gpointer user_data);

}  // namespace tessary::app
