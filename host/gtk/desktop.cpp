#include "desktop.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>

#include "base64.hpp"
#include "commands.hpp"
#include "dispatch.hpp"
#include "files.hpp"
#include "gtk_platform.hpp"
#include "page_policy.hpp"

namespace korvanta::host {
namespace {

struct PendingCall {
  JSCValue* message;
  WebKitScriptMessageReply* reply;
};

struct Desktop {
  const AppContext* context = nullptr;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  XdgAppDirs dirs;
  ExecutableInstallDir install;
  std::unique_ptr<GtkSaveDialog> saveDialog;
  DesktopUrlOpener urlOpener;
  // Main-thread commands run one at a time in arrival order. A command that opens a modal
  // dialog spins a nested main loop; calls arriving meanwhile wait here.
  std::deque<PendingCall> queue;
  bool running = false;
  // The relay's blocking exchanges. Declared last: closing the program stops it first, and
  // requests still in flight are abandoned.
  WorkerPool pool;
};

std::string profileFolder(const char* base) { return (std::filesystem::path(base) / kIdentifier).string(); }

// ---- asset serving ----

void respond(WebKitURISchemeRequest* request, std::string body, std::string_view mediaType, int status,
             bool html) {
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), status == 200 ? "OK" : "Not Found");
  const std::string type(mediaType);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  if (html) {
    const std::string csp(kContentSecurityPolicy);
    soup_message_headers_append(headers, "Content-Security-Policy", csp.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void onPageRequest(WebKitURISchemeRequest* request, gpointer data) {
  const auto& desktop = *static_cast<Desktop*>(data);
  const std::string path = pagePathOf(webkit_uri_scheme_request_get_uri(request));
  const AssetEntry* entry = path.empty() ? nullptr : desktop.context->assets.find(path);
  std::optional<std::string> bytes = entry ? decompressAsset(*entry) : std::nullopt;
  if (!bytes) {
    // The current climatology is installed beside the program, not embedded.
    const std::optional<std::filesystem::path> dir = entry ? std::nullopt : desktop.install.find();
    if (std::optional<InstalledFile> file = dir ? installedCurrentsFile(*dir, path) : std::nullopt) {
      respond(request, std::move(file->bytes), file->mediaType, 200, false);
      return;
    }
    respond(request, "not found", "text/plain; charset=utf-8", 404, false);
    return;
  }
  respond(request, std::move(*bytes), entry->mediaType, 200, isHtml(entry->mediaType));
}

// ---- command channel ----

void reply(const Outcome& outcome, JSCValue* message, WebKitScriptMessageReply* to) {
  JSCContext* js = jsc_value_get_context(message);
  JSCValue* value = nullptr;
  switch (outcome.kind) {
    case Outcome::Kind::Error:
      webkit_script_message_reply_return_error_message(to, outcome.error.c_str());
      return;
    case Outcome::Kind::Bytes: {
      // The reply carries no binary buffers (they arrive as plain objects) and an array of
      // byte values takes seconds per megabyte; one Base64 text is fast.
      value = jsc_value_new_string(js, encodeBase64(outcome.bytes).c_str());
      break;
    }
    case Outcome::Kind::Value: {
      const std::string text = outcome.value.dump(-1, ' ', false, Json::error_handler_t::replace);
      value = jsc_value_new_from_json(js, text.c_str());
      break;
    }
  }
  webkit_script_message_reply_return_value(to, value);
  g_object_unref(value);
}

// A call waiting for its answer. It holds its references until it is answered or dropped,
// and is only ever released on the main thread.
struct CallInFlight {
  PendingCall call;
  Outcome outcome;
  explicit CallInFlight(const PendingCall& c)
      : call{JSC_VALUE(g_object_ref(c.message)), webkit_script_message_reply_ref(c.reply)} {}
  CallInFlight(const CallInFlight&) = delete;
  CallInFlight& operator=(const CallInFlight&) = delete;
  ~CallInFlight() {
    webkit_script_message_reply_unref(call.reply);
    g_object_unref(call.message);
  }
};
using CallHandle = std::shared_ptr<CallInFlight>;

gboolean deliverReply(gpointer data) {
  const CallInFlight& inFlight = **static_cast<CallHandle*>(data);
  reply(inFlight.outcome, inFlight.call.message, inFlight.call.reply);
  return G_SOURCE_REMOVE;
}

// Answers a call on the main thread: at once when called there (main-thread commands), else
// as soon as the main loop runs next (asynchronous commands finishing on a worker).
void answerOnMainThread(CallHandle call) {
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, &deliverReply, new CallHandle(std::move(call)),
                             [](gpointer data) { delete static_cast<CallHandle*>(data); });
}

void runCall(Desktop& desktop, const PendingCall& pending) {
  auto call = std::make_shared<CallInFlight>(pending);
  // Only the page's own documents may call the host.
  const char* uri = webkit_web_view_get_uri(desktop.view);
  if (!uri || !isPageUri(uri)) {
    call->outcome = Outcome::failure("commands are answered only for the Korvanta page");
    answerOnMainThread(std::move(call));
    return;
  }
  std::unique_ptr<char, decltype(&g_free)> text(jsc_value_to_json(pending.message, 0), &g_free);
  PageMessage read = text ? readPageMessage(text.get()) : PageMessage{};
  if (!read.error.empty()) {
    call->outcome = Outcome::failure(std::move(read.error));
    answerOnMainThread(std::move(call));
    return;
  }
  HostServices services{desktop.dirs, desktop.install, *desktop.saveDialog, desktop.urlOpener};
  services.setup.abandon = &desktop.pool.stopping();
  // The callback hands its only reference to the main loop, so that the call is never
  // released on a worker thread.
  dispatchMessage(std::move(read.message), services, desktop.pool, [call = std::move(call)](Outcome outcome) mutable {
    call->outcome = std::move(outcome);
    answerOnMainThread(std::move(call));
  });
}

gboolean onCommand(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* to, gpointer data) {
  auto& desktop = *static_cast<Desktop*>(data);
  desktop.queue.push_back({JSC_VALUE(g_object_ref(message)), webkit_script_message_reply_ref(to)});
  if (desktop.running) return TRUE;
  desktop.running = true;
  while (!desktop.queue.empty()) {
    const PendingCall call = desktop.queue.front();
    desktop.queue.pop_front();
    runCall(desktop, call);
    // runCall took its own references.
    webkit_script_message_reply_unref(call.reply);
    g_object_unref(call.message);
  }
  desktop.running = false;
  return TRUE;
}

// ---- page policy ----

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!uri || !isPageUri(uri)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;  // the default: use
}

// Files leave only through save_export's dialog, never as silent downloads.
void onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) { webkit_download_cancel(download); }

gboolean onPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

WebKitSettings* pageSettings() {
  WebKitSettings* s = webkit_settings_new();
#ifdef NDEBUG
  webkit_settings_set_enable_developer_extras(s, FALSE);
#else
  webkit_settings_set_enable_developer_extras(s, TRUE);
#endif
  webkit_settings_set_enable_javascript(s, TRUE);
  webkit_settings_set_enable_webgl(s, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(s, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(s, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(s, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(s, FALSE);
  webkit_settings_set_enable_page_cache(s, FALSE);
  // The page's diagnostics (console warnings) also reach the terminal the program runs in.
  webkit_settings_set_enable_write_console_messages_to_stdout(s, TRUE);
  return s;
}

}  // namespace

bool runDesktop(const AppContext& context) {
  g_set_prgname(std::string(kIdentifier).c_str());
  g_set_application_name(std::string(kProductName).c_str());
  if (!gtk_init_check(nullptr, nullptr)) return false;
  Desktop desktop;
  desktop.context = &context;

  // The web view's own profile (cache, the page's storage) lives under the identifier.
  const std::string dataDir = profileFolder(g_get_user_data_dir());
  const std::string cacheDir = profileFolder(g_get_user_cache_dir());
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", dataDir.c_str(),
                                                                    "base-cache-directory", cacheDir.c_str(), nullptr);
  WebKitWebContext* web = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  if (!web) return false;
  const std::string scheme(kPageScheme);
  webkit_web_context_register_uri_scheme(web, scheme.c_str(), &onPageRequest, &desktop, nullptr);
  g_signal_connect(web, "download-started", G_CALLBACK(onDownloadStarted), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string channel(kCommandChannel);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, channel.c_str(), nullptr)) {
    return false;
  }
  const std::string signal = "script-message-with-reply-received::" + channel;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(onCommand), &desktop);

  WebKitSettings* settings = pageSettings();
  desktop.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web, "user-content-manager",
                                              content, "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  if (!desktop.view) return false;
  g_signal_connect(desktop.view, "decide-policy", G_CALLBACK(onDecidePolicy), nullptr);
  g_signal_connect(desktop.view, "permission-request", G_CALLBACK(onPermissionRequest), nullptr);

  desktop.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(desktop.window);
  const std::string title(kWindowTitle);
  gtk_window_set_title(window, title.c_str());
  gtk_window_set_role(window, std::string(kWindowLabel).c_str());
  gtk_window_set_default_size(window, static_cast<int>(kWindowWidthPx), static_cast<int>(kWindowHeightPx));
  GdkGeometry minimum{};
  minimum.min_width = static_cast<int>(kMinWindowWidthPx);
  minimum.min_height = static_cast<int>(kMinWindowHeightPx);
  gtk_window_set_geometry_hints(window, nullptr, &minimum, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  desktop.saveDialog = std::make_unique<GtkSaveDialog>(window);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(desktop.view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  webkit_web_view_load_uri(desktop.view, std::string(kStartUri).c_str());
  gtk_widget_show_all(desktop.window);
  gtk_main();
  g_object_unref(web);
  return true;
}

}  // namespace korvanta::host
