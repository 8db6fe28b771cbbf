#pragma once
// Input as a user gives it, for the desktop bench's keystroke and scroll
// figures, shared by the program's bench variant (desktop_probe.cpp) and
// its floor, the bare WebKitGTK window (shell_floor.cpp), so both are
// measured the same way. The page asks through the "tessaryInput" message
// handler, in plain text:
//   "press {key name}"       the native side sends that key (press and release)
//                            to the focused field through GTK, as the window
//                            system would, and stamps the moment;
//   "seen {what}"            the page painted the key's effect `what`: at the
//                            window's next frame, which shows it, prints
//                            "tessary-bench key {what} {ms}", the milliseconds
//                            from the key sent;
//   "wheel {x} {y} {count}"  sends `count` wheel notches down at that point of the
//                            view, one every 16 ms (a wheel spun steadily);
//   "paced {worst} {p95} {frames}" the page's frame gaps while it scrolled:
//                            prints "tessary-bench scroll {worst ms} {p95 ms} {frames}".
// kInputScript gives the page window.__tessaryInput with the measuring side.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

namespace tessary::bench {

constexpr std::string_view kInputScript = R"js(
(function () {
  "use strict";
  var port = window.webkit.messageHandlers.tessaryInput;
  // Runs once the frame after now has been painted: a rendering update runs
  // the frame callbacks, lays out and paints, and a task queued from a frame
  // callback runs after that paint.
  function afterPaint(done) {
    requestAnimationFrame(function () { setTimeout(done, 0); });
  }
  function whenTrue(test) {
    return new Promise(function (resolve) {
      if (test()) return resolve();
      var seen = new MutationObserver(function () {
        if (test()) { seen.disconnect(); resolve(); }
      });
      seen.observe(document.documentElement, { subtree: true, childList: true, attributes: true, characterData: true });
    });
  }
  // Sends `key` to the focused `field` and reports the letter drawn (the first
  // frame after the field's input event) and, when `listed` is given, the list
  // drawn (the first frame after `listed()` holds), as "{tag}letter" and "{tag}list".
  function press(field, key, listed, tag) {
    field.focus();
    var waits = [];
    waits.push(new Promise(function (resolve) {
      field.addEventListener("input", function typed() {
        field.removeEventListener("input", typed, true);
        afterPaint(function () { port.postMessage("seen " + tag + "letter"); resolve(); });
      }, true);
    }));
    if (listed) {
      waits.push(whenTrue(listed).then(function () {
        return new Promise(function (resolve) {
          afterPaint(function () { port.postMessage("seen " + tag + "list"); resolve(); });
        });
      }));
    }
    port.postMessage("press " + key);
    return Promise.all(waits);
  }
  // Wheel-scrolls `element` by `count` notches and reports the gaps between
  // the page's frames from the first wheel event to the scroll's end (the
  // offset still for ten frames): the worst, the 95th percentile and how many.
  function scroll(element, count) {
    return new Promise(function (resolve) {
      var box = element.getBoundingClientRect();
      var wheels = 0;
      var frames = [];
      var still = 0;
      var last = element.scrollTop;
      element.addEventListener("wheel", function () {
        wheels += 1;
        if (wheels === 1) requestAnimationFrame(frame);
      }, { passive: true });
      function frame(at) {
        frames.push(at);
        var top = element.scrollTop;
        still = top === last ? still + 1 : 0;
        last = top;
        if (wheels < count || still < 10) return requestAnimationFrame(frame);
        var gaps = [];
        for (var i = 1; i < frames.length - 10; i++) gaps.push(frames[i] - frames[i - 1]);
        gaps.sort(function (a, b) { return a - b; });
        var worst = gaps.length ? gaps[gaps.length - 1] : 0;
        var p95 = gaps.length ? gaps[Math.min(gaps.length - 1, Math.floor(gaps.length * 0.95))] : 0;
        port.postMessage("paced " + worst.toFixed(1) + " " + p95.toFixed(1) + " " + gaps.length);
        resolve();
      }
      port.postMessage("wheel " + Math.round(box.left + box.width / 2) + " " + Math.round(box.top + box.height / 2) +
        " " + count);
    });
  }
  window.__tessaryInput = { press: press, scroll: scroll };
})();
)js";

namespace input_detail {

inline long long now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

inline long long& pressed_ns() {
  static long long at = 0;
  return at;
}

// The key's press and release, delivered as GTK delivers the window system's.
inline void send_key(GtkWidget* view, guint keyval) {
  GtkWidget* top = gtk_widget_get_toplevel(view);
  GdkDisplay* display = gtk_widget_get_display(view);
  GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
  GdkKeymapKey* keys = nullptr;
  gint found = 0;
  gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &found);
  for (const GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(top)));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = keyval;
    event->key.hardware_keycode = found > 0 ? static_cast<guint16>(keys[0].keycode) : 0;
    event->key.group = found > 0 ? static_cast<guint8>(keys[0].group) : 0;
    gdk_event_set_device(event, keyboard);
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  g_free(keys);
}

struct Wheel {
  GtkWidget* view;
  double x;
  double y;
  int left;
};

inline gboolean send_notch(gpointer data) {
  auto* wheel = static_cast<Wheel*>(data);
  GdkDisplay* display = gtk_widget_get_display(wheel->view);
  GdkEvent* event = gdk_event_new(GDK_SCROLL);
  event->scroll.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(wheel->view)));
  event->scroll.send_event = TRUE;
  event->scroll.time = GDK_CURRENT_TIME;
  event->scroll.x = wheel->x;
  event->scroll.y = wheel->y;
  event->scroll.direction = GDK_SCROLL_DOWN;
  gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(display)));
  gtk_main_do_event(event);
  gdk_event_free(event);
  if (--wheel->left > 0) return G_SOURCE_CONTINUE;
  delete wheel;
  return G_SOURCE_REMOVE;
}

// The window's next frame after the page's paint: the web process has
// handed the painted page over by then (its message comes after the
// paint's), so that frame is the first on screen to show it.
struct Seen {
  std::string what;
  GdkFrameClock* clock;
  gulong handler;
};

inline void on_after_paint(GdkFrameClock*, gpointer data) {
  auto* seen = static_cast<Seen*>(data);
  const double ms = static_cast<double>(now_ns() - pressed_ns()) / 1e6;
  std::fprintf(stderr, "tessary-bench key %s %.1f\n", seen->what.c_str(), ms);
  std::fflush(stderr);
  g_signal_handler_disconnect(seen->clock, seen->handler);
  delete seen;
}

inline void stamp_next_paint(GtkWidget* view, std::string what) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(view);
  auto* seen = new Seen{std::move(what), clock, 0};
  seen->handler = g_signal_connect(clock, "after-paint", G_CALLBACK(on_after_paint), seen);
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
}

inline void on_input(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer view) {
  g_autofree char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  const std::string_view message = text != nullptr ? text : "";
  const auto widget = static_cast<GtkWidget*>(view);
  if (message.starts_with("press ")) {
    const std::string name(message.substr(6));
    gtk_widget_grab_focus(widget);
    pressed_ns() = now_ns();
    send_key(widget, gdk_keyval_from_name(name.c_str()));
  } else if (message.starts_with("seen ")) {
    stamp_next_paint(widget, std::string(message.substr(5)));
  } else if (message.starts_with("wheel ")) {
    double x = 0;
    double y = 0;
    int count = 0;
    if (std::sscanf(std::string(message).c_str(), "wheel %lf %lf %d", &x, &y, &count) == 3 && count > 0) {
      g_timeout_add(16, send_notch, new Wheel{widget, x, y, count});
    }
  } else if (message.starts_with("paced ")) {
    std::fprintf(stderr, "tessary-bench scroll %s\n", std::string(message.substr(6)).c_str());
  }
  std::fflush(stderr);
}

}  // namespace input_detail

// Takes the page's input requests for `view` and gives its pages kInputScript.
inline void install_input_probe(WebKitWebView* view) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  g_signal_connect(manager, "script-message-received::tessaryInput", G_CALLBACK(input_detail::on_input), view);
  webkit_user_content_manager_register_script_message_handler(manager, "tessaryInput");
  const std::string source(kInputScript);
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace tessary::bench
