// The GTK 3 + WebKitGTK 4.1 side of the desktop host: the window, the built-in files served
// under the local scheme with the security policy, the invoke channel (a script message handler
// with reply), events evaluated into the page, native dialogs and message boxes.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <future>
#include <memory>
#include <span>

#include "host/bridge.hpp"
#include "host/desktop_host.hpp"
#include "host/page_library.hpp"
#include "host/window_icon.hpp"

namespace pos::host {
namespace fs = std::filesystem;

namespace {

// Runs the application's window on the GTK main loop and links the web page in it to the host.
// run_host creates one GtkHost, whose start() prepares the web context, view, bridge and window,
// and loads the entry page last. Calls from the page enter through on_invoke and are answered when
// the bridge calls back; events travel the other way through deliver, as script evaluated in the
// page. Widgets belong to the main loop's thread, so work from other threads is queued with post.
std::string local_origin() {
    return std::string(kLocalScheme) + "://" + std::string(kLocalHost);
}

// Extensions come without a dot: "pdf" becomes the pattern "*.pdf", while "*" stays as it is and
// matches every name. The chooser takes over each new filter, so none is released here.
void add_filters(GtkFileChooser* chooser, const std::vector<DialogFilter>& filters) {
    for (const auto& f : filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        for (const auto& ext : f.extensions)
            gtk_file_filter_add_pattern(filter, ext == "*" ? "*" : ("*." + ext).c_str());
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

// An existing folder is simply opened. Otherwise the path is split: "/home/a/out.csv" opens
// "/home/a" if that exists and, when saving, proposes "out.csv"; a bare "out.csv" only proposes
// the name.
void set_default_path(GtkFileChooser* chooser, const std::string& default_path, bool saving) {
    if (default_path.empty()) return;
    fs::path p(default_path);
    std::error_code ec;
    // The error code form does not throw; a path that cannot be examined counts as not being a
    // folder.
    if (fs::is_directory(p, ec)) {
        gtk_file_chooser_set_current_folder(chooser, p.c_str());
        return;
    }
    if (p.has_parent_path() && fs::is_directory(p.parent_path(), ec))
        gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
    if (saving && p.has_filename())
        gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
}

// GTK hands over both the list and its strings, so each is freed here. Targets without a local
// path are left out by GTK, so the result can be empty even after the user accepted.
std::vector<fs::path> chosen_paths(GtkFileChooser* chooser) {
    std::vector<fs::path> out;
    GSList* list = gtk_file_chooser_get_filenames(chooser);
    for (GSList* l = list; l; l = l->next) {
        out.emplace_back(static_cast<char*>(l->data));
        g_free(l->data);
    }
    g_slist_free(list);
    return out;
}

// The built-in icon as the window's own; the pixbuf reads the program's constant table in place.
void set_icon(GtkWindow* window, std::span<const std::uint8_t> rgba) {
    constexpr int n = kWindowIconSize;
    // The pixbuf reads n * n * 4 bytes without a length check of its own, so a table of another
    // size is refused and the window keeps the default icon.
    if (rgba.size() != static_cast<size_t>(n) * n * 4) return;
    // Nothing is copied: the pixels must stay valid for as long as the icon is in use.
    GBytes* bytes = g_bytes_new_static(rgba.data(), rgba.size());
    GdkPixbuf* icon = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, n, n, n * 4);
    g_bytes_unref(bytes);
    // The window takes its own reference, which is why the local one can be dropped next.
    gtk_window_set_icon(window, icon);
    g_object_unref(icon);
}

// One object serves both as the application's handle and as the window system behind the bridge.
// Signal handlers and queued jobs hold its bare address, so it must neither move nor be destroyed
// while the main loop can still run them. Call start() before anything else, because the window,
// view and bridge do not exist until then.
class GtkHost final : public DesktopApp, public WindowSystem {
  public:
    GtkHost(HostConfig config, HostHooks hooks)
        : config_(std::move(config)),
          hooks_(std::move(hooks)),
          config_dir_(host::app_config_dir()) {}

    Status start();
    void run_setup(const SetupStep& setup) { setup(*this); }

    // ---- AppHandle ----
    void emit(std::string_view event, const Json& payload) override {
        // Uses the bridge without a check, so it may be called only after start() has created it.
        bridge_->emit(std::string(event), payload);
    }
    SaveChoice save_dialog(const std::string& title, const std::string& default_name,
                           const std::vector<FileFilter>& filters) override;
    fs::path app_config_dir() override { return config_dir_; }

    // ---- DesktopApp ----
    void emit_held(std::string_view event, const Json& payload,
                   std::function<void()> delivered) override {
        bridge_->emit_held(std::string(event), payload, std::move(delivered));
    }
    void save_snapshot(const fs::path& png, std::function<void(Status)> done) override;
    void quit() override { gtk_main_quit(); }
    void exit_application(int code) override;

    // ---- WindowSystem ----
    void post(std::function<void()> fn) override;
    void deliver(std::int64_t handler, const std::string& message,
                 std::function<void(bool)> done) override;
    void open_dialog(const OpenOptions& o,
                     std::function<void(std::vector<fs::path>)> done) override;
    void save_dialog(const SaveOptions& o,
                     std::function<void(std::optional<fs::path>)> done) override;
    void message_box(const MessageOptions& o, std::function<void()> done) override;
    void confirm_box(const MessageOptions& o, std::function<void(bool)> done) override;

  private:
    // GLib calls plain functions, so these handlers are static and receive the object as their
    // last argument.
    static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
    static gboolean on_invoke(WebKitUserContentManager*, JSCValue* value,
                              WebKitScriptMessageReply* reply, gpointer self);
    static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static void on_title(GObject*, GParamSpec*, gpointer self);

    bool own_page(std::string_view uri) const;
    GtkFileChooserNative* save_chooser(const SaveOptions& o);
    SaveChoice run_save_choice(const SaveOptions& o);
    GtkWidget* message_dialog(const MessageOptions& o, GtkButtonsType buttons);

    HostConfig config_;
    HostHooks hooks_;
    fs::path config_dir_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    // Reply strings are created in this context of the host's own, apart from the page's script
    // context.
    JSCContext* reply_context_ = nullptr;
    std::unique_ptr<Bridge> bridge_;
};

// The order matters: the scheme, script, invoke channel, signal handlers and bridge must all be in
// place before the page is loaded at the end, since its first requests and calls may follow at
// once.
Status GtkHost::start() {
    // The SQL access plug-in's own database, in the host's configuration folder.
    if (auto r = open_sql_preload(config_dir_); !r) return fail("sql plug-in: " + r.error());

    std::string data_dir = std::string(g_get_user_data_dir()) + "/" + config_.identifier;
    std::string cache_dir = std::string(g_get_user_cache_dir()) + "/" + config_.identifier;
    WebKitWebsiteDataManager* data =
        webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                        "base-cache-directory", cache_dir.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    std::string scheme(kLocalScheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), &GtkHost::on_scheme_request,
                                           this, nullptr);
    // Module scripts and fetches are CORS requests, which the engine would refuse for a custom
    // scheme that is not registered this way.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(
        webkit_web_context_get_security_manager(context), scheme.c_str());

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    std::string allow = local_origin() + "/*";
    std::string dev_allow = std::string(config_.dev_url) + "*";
    // Outside development the second entry is null and ends the list early, which leaves the
    // built-in origin as the only one to receive the page library.
    const char* allow_list[] = {allow.c_str(), config_.development ? dev_allow.c_str() : nullptr,
                                nullptr};
    std::string library(kPageLibrary);
    // Injection at document start lets page scripts rely on the host object from their first line.
    // Only the top frame gets it, so embedded frames have no host object from this script.
    WebKitUserScript* script =
        webkit_user_script_new(library.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    std::string handler(kInvokeHandler);
    // The name must equal the one the page library looks up under window.webkit.messageHandlers.
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(
            content, handler.c_str(), nullptr))
        return fail("cannot register the invoke channel");
    // The handler name is the signal's detail, so only messages sent to this channel arrive in
    // on_invoke.
    g_signal_connect(content, ("script-message-with-reply-received::" + handler).c_str(),
                     G_CALLBACK(&GtkHost::on_invoke), this);

    // Both properties can be set only while the view is being constructed, hence the generic
    // constructor.
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                         "user-content-manager", content, nullptr));
    g_object_unref(content);
    // The LAN service grants no page a cross-origin request; the cashier's own window alone may
    // post its signature request to the service on this machine (any port).
    const char* lan_allow[] = {"http://localhost/api/signature/request",
                               "http://127.0.0.1/api/signature/request", nullptr};
    webkit_web_view_set_cors_allowlist(view_, lan_allow);
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_javascript(settings, TRUE);
    g_signal_connect(view_, "script-dialog", G_CALLBACK(&GtkHost::on_script_dialog), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkHost::on_decide_policy), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(&GtkHost::on_load_changed), this);
    g_signal_connect(view_, "notify::title", G_CALLBACK(&GtkHost::on_title), this);

    reply_context_ = jsc_context_new();
    // Must exist before the page loads, because on_invoke and on_load_changed use it without a
    // check. The object passes itself twice, once for each of its two roles.
    bridge_ = std::make_unique<Bridge>(*this, config_.grants, *this, config_dir_);

    const WindowConfig& w = config_.window;
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), w.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), w.width, w.height);
    GdkGeometry geometry{};
    geometry.min_width = w.min_width;
    geometry.min_height = w.min_height;
    // The flag makes GTK read only the minimum fields; the zeroed maximum fields are ignored, so
    // growth is not limited.
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &geometry, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(GTK_WINDOW(window_), w.resizable);
    gtk_window_set_decorated(GTK_WINDOW(window_), w.decorations);
    if (w.centred) gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
    set_icon(GTK_WINDOW(window_), config_.window_icon);
    // Closing the window destroys it, which ends the main loop and lets run_host return.
    g_signal_connect(window_, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show_all(window_);
    gtk_window_present(GTK_WINDOW(window_));

    std::string entry = config_.development ? config_.dev_url : local_origin() + "/";
    webkit_web_view_load_uri(view_, entry.c_str());
    return ok();
}

bool GtkHost::own_page(std::string_view uri) const {
    auto o = parse_origin(uri);
    if (!o) return false;
    if (o->local) return true;
    auto dev = parse_origin(config_.dev_url);
    return config_.development && dev && o->scheme == dev->scheme && o->host == dev->host &&
           o->port == dev->port;
}

void GtkHost::on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<GtkHost*>(data);
    auto origin = parse_origin(webkit_uri_scheme_request_get_uri(request));
    std::optional<ServedFile> file;
    if (origin && origin->local)
        file = serve(*self->config_.web_files, webkit_uri_scheme_request_get_path(request));
    // An address that is not of the built-in origin gets the same error as a missing file. Each
    // request must be finished exactly once, so this branch returns.
    if (!file) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "file not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // The content is copied because the file is destroyed when this handler returns, while WebKit
    // may still be reading the stream.
    GBytes* bytes = g_bytes_new(file->content.data(), file->content.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(file->content.size()));
    webkit_uri_scheme_response_set_content_type(response, file->content_type.c_str());
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", file->content_type.c_str());
    if (file->csp)
        soup_message_headers_append(headers, "Content-Security-Policy", file->csp->c_str());
    // The response takes ownership of the headers, so they are not released below as the other
    // objects are.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

gboolean GtkHost::on_invoke(WebKitUserContentManager*, JSCValue* value,
                            WebKitScriptMessageReply* reply, gpointer data) {
    auto* self = static_cast<GtkHost*>(data);
    std::string message;
    // A message that is not a string is passed on as empty text, so the bridge still gets the call
    // and the page still gets its reply from there.
    if (jsc_value_is_string(value)) {
        char* text = jsc_value_to_string(value);
        message = text;
        g_free(text);
    }
    // The address comes from the view and not from the message, so the page cannot state its own
    // origin when the call is matched against the grants.
    const char* uri = webkit_web_view_get_uri(self->view_);
    // The answer may come long after this handler has returned. The extra reference keeps the
    // reply alive until the callback below releases it, so that callback must run exactly once for
    // each call.
    webkit_script_message_reply_ref(reply);
    self->bridge_->invoke(
        self->config_.window.label, uri ? uri : "", message, [self, reply](dispatch::AnswerText a) {
            // The envelope is the JSON text that the page library parses: an "err" member rejects
            // the promise, otherwise "ok" resolves it.
            std::string envelope = answer_envelope(a);
            JSCValue* v = jsc_value_new_string(self->reply_context_, envelope.c_str());
            webkit_script_message_reply_return_value(reply, v);
            g_object_unref(v);
            webkit_script_message_reply_unref(reply);
        });
    // Tells WebKit that the reply is taken care of, even if it has not been sent yet.
    return TRUE;
}

gboolean GtkHost::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
    auto* self = static_cast<GtkHost*>(data);
    MessageOptions o;
    o.message = webkit_script_dialog_get_message(dialog);
    o.title = self->config_.product_name;
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
        case WEBKIT_SCRIPT_DIALOG_ALERT:
            // The page's alert does not wait for the box.
            self->message_box(o, [] {});
            return TRUE;
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
            // The page's confirm() stays blocked until the dialog is closed. Holding a reference
            // lets this handler return at once and the answer arrive later from the box.
            webkit_script_dialog_ref(dialog);
            self->confirm_box(o, [dialog](bool yes) {
                webkit_script_dialog_confirm_set_confirmed(dialog, yes);
                webkit_script_dialog_close(dialog);
                webkit_script_dialog_unref(dialog);
            });
            return TRUE;
        // Other kinds, such as prompts, are left to WebKit's own dialogs.
        default:
            return FALSE;
    }
}

gboolean GtkHost::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<GtkHost*>(data);
    // Covers window.open and links that target a new window: they are dropped, so the application
    // keeps its single window.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // Decisions about responses are not made here; WebKit's default applies to them.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // The window stays on its own pages: the page interface and its grants are theirs only.
    // Documents made by the page itself (about:, blob:, data:, print frames) stay allowed.
    std::string_view u = uri ? uri : "";
    bool page_made = u.starts_with("about:") || u.starts_with("blob:") || u.starts_with("data:");
    // An empty address is let through along with the page-made ones. With "about:blank" the first
    // two tests settle it, while an address on another web site reaches own_page and is refused.
    if (!u.empty() && !page_made && !self->own_page(u)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // Leaves the decision to WebKit, whose default is to go ahead.
    return FALSE;
}

void GtkHost::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    // At commit the old document is gone together with its callbacks, and the new page's library
    // numbers callbacks from 1 again, so ids from the old page must not be used any more.
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<GtkHost*>(data)->bridge_->page_reset();
}

void GtkHost::on_title(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<GtkHost*>(data);
    const char* title = webkit_web_view_get_title(self->view_);
    // The hook is optional, and the title can be null.
    if (self->hooks_.on_page_title && title) self->hooks_.on_page_title(*self, title);
}

// Stays 0 when the loop ends through quit() or the closing of the window; exit_application alone
// sets it. It is atomic because that call may come from another thread.
std::atomic<int> g_exit_code{0};

// Queued behind what is already on the main loop (the events emitted before), so those are
// passed on to the page before the loop ends.
void GtkHost::exit_application(int code) {
    g_exit_code = code;
    // Jobs of equal priority run in the order they were queued. The inner post joins the queue
    // again only when the outer one runs, so jobs that earlier jobs added in the meantime also
    // come before the end of the loop.
    post([this] { post([] { gtk_main_quit(); }); });
}

// May be called from any thread; the function runs later on the main loop, even when the caller is
// already there.
void GtkHost::post(std::function<void()> fn) {
    // GLib carries only a pointer, so the function lives on the heap until the release callback
    // deletes it after its single run.
    auto* job = new std::function<void()>(std::move(fn));
    // The default priority is higher than the usual idle one, so jobs are not held back by
    // redrawing.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
            (*static_cast<std::function<void()>*>(p))();
            return G_SOURCE_REMOVE;
        },
        job, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

void GtkHost::deliver(std::int64_t handler, const std::string& message,
                      std::function<void(bool)> done) {
    // The message is pasted in as script source, so it must be valid JSON: handler 7 with {"a":1}
    // ends in __deliver(7, {"a":1}). The result is true only if that callback was still
    // registered; a page without the host object gives false.
    std::string script = "window.__HARLUN_HOST__ ? window.__HARLUN_HOST__.__deliver(" +
                         std::to_string(handler) + ", " + message + ") : false";
    auto* cb = new std::function<void(bool)>(std::move(done));
    webkit_web_view_evaluate_javascript(
        view_, script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer p) {
            // Takes the callback back from the raw pointer, so it is freed once it has been
            // called.
            std::unique_ptr<std::function<void(bool)>> done(
                static_cast<std::function<void(bool)>*>(p));
            GError* error = nullptr;
            JSCValue* v =
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            // A failed evaluation or a result that is not a boolean counts as not delivered.
            bool ran = v && jsc_value_is_boolean(v) && jsc_value_to_boolean(v);
            if (v) g_object_unref(v);
            if (error) g_error_free(error);
            (*done)(ran);
        },
        cb);
}

// Shows the chooser without waiting; done receives the chosen paths (none when cancelled).
void show_chooser(GtkFileChooserNative* chooser, std::function<void(std::vector<fs::path>)> done) {
    using Done = std::function<void(std::vector<fs::path>)>;
    // The callback is tied to the chooser and is deleted with it, so it needs no cleanup of its
    // own.
    g_object_set_data_full(G_OBJECT(chooser), "done", new Done(std::move(done)),
                           [](gpointer p) { delete static_cast<Done*>(p); });
    g_signal_connect(chooser, "response",
                     G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer) {
                         auto* f = static_cast<Done*>(g_object_get_data(G_OBJECT(d), "done"));
                         std::vector<fs::path> chosen;
                         // Any other response, such as cancel, leaves the list empty.
                         if (response == GTK_RESPONSE_ACCEPT)
                             chosen = chosen_paths(GTK_FILE_CHOOSER(d));
                         (*f)(std::move(chosen));
                         // Drops the reference that came from creating the chooser. It must follow
                         // the call above, since the callback belongs to the chooser.
                         g_object_unref(d);
                     }),
                     nullptr);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// The caller receives the only reference: show_chooser drops it after the response,
// run_save_choice when it is done.
GtkFileChooserNative* GtkHost::save_chooser(const SaveOptions& o) {
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        o.title.empty() ? nullptr : o.title.c_str(), GTK_WINDOW(window_),
        GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    // GTK itself asks before an existing file is replaced, so callers get a path the user has
    // already confirmed.
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
    add_filters(GTK_FILE_CHOOSER(chooser), o.filters);
    set_default_path(GTK_FILE_CHOOSER(chooser), o.default_path, true);
    return chooser;
}

void GtkHost::open_dialog(const OpenOptions& o, std::function<void(std::vector<fs::path>)> done) {
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        o.title.empty() ? nullptr : o.title.c_str(), GTK_WINDOW(window_),
        o.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr,
        nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), o.multiple);
    add_filters(GTK_FILE_CHOOSER(chooser), o.filters);
    // No file name is proposed, because GTK accepts one only in choosers that save.
    set_default_path(GTK_FILE_CHOOSER(chooser), o.default_path, false);
    show_chooser(chooser, std::move(done));
}

void GtkHost::save_dialog(const SaveOptions& o, std::function<void(std::optional<fs::path>)> done) {
    // Fits the list callback to a single path. An empty list means either that the user cancelled
    // or that the target has no local path; this form does not tell them apart.
    show_chooser(save_chooser(o), [done = std::move(done)](std::vector<fs::path> chosen) {
        done(chosen.empty() ? std::nullopt : std::optional<fs::path>(chosen.front()));
    });
}

// A command's save dialog also reports a target that has no local path (a network location
// chosen by URI), so the command can refuse it.
SaveChoice GtkHost::run_save_choice(const SaveOptions& o) {
    GtkFileChooserNative* chooser = save_chooser(o);
    SaveChoice choice;
    // Runs a nested main loop, so the page and queued jobs carry on while this call waits. It must
    // be made on the main loop's thread.
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
        auto paths = chosen_paths(GTK_FILE_CHOOSER(chooser));
        if (!paths.empty()) {
            choice.path = paths.front();
        } else if (char* uri = gtk_file_chooser_get_uri(GTK_FILE_CHOOSER(chooser))) {
            choice.url = uri;
            g_free(uri);
        }
    }
    g_object_unref(chooser);
    // With neither path nor url set, the user cancelled.
    return choice;
}

SaveChoice GtkHost::save_dialog(const std::string& title, const std::string& default_name,
                                const std::vector<FileFilter>& filters) {
    SaveOptions o;
    o.title = title;
    o.default_path = default_name;
    for (const auto& f : filters) o.filters.push_back({f.name, f.extensions});
    // Commands ask from the main loop (in place) or from a task thread: the dialog itself
    // always runs on the main loop.
    if (g_main_context_is_owner(g_main_context_default())) return run_save_choice(o);
    // Shared because std::function needs a copyable capture, and a promise can only be moved.
    auto promise = std::make_shared<std::promise<SaveChoice>>();
    auto future = promise->get_future();
    post([this, o, promise] { promise->set_value(run_save_choice(o)); });
    // Blocks the task thread until the user has answered, which requires the main loop to be
    // running.
    return future.get();
}

GtkWidget* GtkHost::message_dialog(const MessageOptions& o, GtkButtonsType buttons) {
    // The kind takes precedence over the buttons: "warning" with OK and Cancel shows a warning,
    // while an unlisted kind shows a question with those buttons and plain information with OK
    // alone.
    GtkMessageType type = o.kind == "error"                  ? GTK_MESSAGE_ERROR
                          : o.kind == "warning"              ? GTK_MESSAGE_WARNING
                          : buttons == GTK_BUTTONS_OK_CANCEL ? GTK_MESSAGE_QUESTION
                                                             : GTK_MESSAGE_INFO;
    // The text goes through "%s" so that a percent sign in it is not read as a format.
    GtkWidget* d = gtk_message_dialog_new(GTK_WINDOW(window_), GTK_DIALOG_DESTROY_WITH_PARENT, type,
                                          buttons, "%s", o.message.c_str());
    gtk_window_set_title(GTK_WINDOW(d),
                         o.title.empty() ? config_.product_name.c_str() : o.title.c_str());
    gtk_window_set_modal(GTK_WINDOW(d), TRUE);
    return d;
}

void GtkHost::message_box(const MessageOptions& o, std::function<void()> done) {
    GtkWidget* d = message_dialog(o, GTK_BUTTONS_OK);
    auto* cb = new std::function<void()>(std::move(done));
    // GLib deletes the callback when the handler is disconnected, which happens as the dialog is
    // destroyed; the callback is therefore called before that.
    g_signal_connect_data(
        d, "response", G_CALLBACK(+[](GtkDialog* dialog, gint, gpointer p) {
            (*static_cast<std::function<void()>*>(p))();
            gtk_widget_destroy(GTK_WIDGET(dialog));
        }),
        cb, [](gpointer p, GClosure*) { delete static_cast<std::function<void()>*>(p); },
        GConnectFlags(0));
    gtk_widget_show_all(d);
}

void GtkHost::confirm_box(const MessageOptions& o, std::function<void(bool)> done) {
    GtkWidget* d = message_dialog(o, GTK_BUTTONS_OK_CANCEL);
    auto* cb = new std::function<void(bool)>(std::move(done));
    // Only the OK button means yes. Cancel, Escape and closing the box send other responses and
    // are reported as false.
    g_signal_connect_data(
        d, "response", G_CALLBACK(+[](GtkDialog* dialog, gint response, gpointer p) {
            (*static_cast<std::function<void(bool)>*>(p))(response == GTK_RESPONSE_OK);
            gtk_widget_destroy(GTK_WIDGET(dialog));
        }),
        cb, [](gpointer p, GClosure*) { delete static_cast<std::function<void(bool)>*>(p); },
        GConnectFlags(0));
    gtk_widget_show_all(d);
}

void GtkHost::save_snapshot(const fs::path& png, std::function<void(Status)> done) {
    struct Job {
        fs::path png;
        std::function<void(Status)> done;
    };
    // Returns at once; the picture of the visible part of the page arrives later on the main loop,
    // where done is called with the outcome.
    webkit_web_view_get_snapshot(
        view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer p) {
            // Owns the job from here on, so both the early return and the normal end free it.
            std::unique_ptr<Job> job(static_cast<Job*>(p));
            GError* error = nullptr;
            cairo_surface_t* surface =
                webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (!surface) {
                // The text is copied before the error that holds it is freed.
                std::string text = error ? error->message : "no snapshot";
                if (error) g_error_free(error);
                job->done(fail(text));
                return;
            }
            cairo_status_t st = cairo_surface_write_to_png(surface, job->png.c_str());
            cairo_surface_destroy(surface);
            if (st != CAIRO_STATUS_SUCCESS)
                job->done(fail(cairo_status_to_string(st)));
            else
                job->done(ok());
        },
        new Job{png, std::move(done)});
}

}  // namespace

// Meant to be read after run_host has returned, as that reports success whatever code was
// requested.
int requested_exit_code() {
    return g_exit_code;
}

Status run_host(HostConfig config, SetupStep setup, HostHooks hooks) {
    // Unlike gtk_init, this form returns when there is no display instead of ending the process,
    // so the caller can report the failure.
    if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");
    // The host lives until the process ends: the service threads keep its handle.
    auto* host = new GtkHost(std::move(config), std::move(hooks));
    POS_TRY(host->start());
    // The set-up step runs once, when the event loop starts, before any page request.
    struct Start {
        GtkHost* host;
        SetupStep setup;
    };
    // High priority puts the set-up step ahead of jobs queued through post(), which run at the
    // default priority, even if they were queued earlier.
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer p) -> gboolean {
            auto* s = static_cast<Start*>(p);
            s->host->run_setup(s->setup);
            return G_SOURCE_REMOVE;
        },
        new Start{host, std::move(setup)}, [](gpointer p) { delete static_cast<Start*>(p); });
    // Blocks until gtk_main_quit is called, by the closing of the window, quit() or
    // exit_application().
    gtk_main();
    return ok();
}

}  // namespace pos::host
