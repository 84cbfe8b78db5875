/*
 * Opens the app's web view to WebDriver sessions when SNIPWELL_AUTOMATION is defined, and
 * otherwise compiles to a stub that answers false. The context must exist before the call, but the
 * web view may still be null then, since it is read only when a session asks for one.
 */
#include "platform/automation.hpp"

#include "app/identity.hpp"

namespace snipwell::platform {

#ifdef SNIPWELL_AUTOMATION

namespace {
WebKitWebView* offerMainWebView(WebKitAutomationSession*, gpointer data) { return static_cast<State*>(data)->webView; }
}  // namespace

bool enableAutomation(State& state) {
  webkit_web_context_set_automation_allowed(state.context, TRUE);
  g_signal_connect(state.context, "automation-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
                     WebKitApplicationInfo* info = webkit_application_info_new();
                     webkit_application_info_set_name(info, std::string(identity::kProductName).c_str());
                     webkit_application_info_set_version(info, 0, 1, 0);
                     webkit_automation_session_set_application_info(session, info);
                     webkit_application_info_unref(info);
                     g_signal_connect(session, "create-web-view", G_CALLBACK(offerMainWebView), data);
                   }),
                   &state);
  // The caller sets is-controlled-by-automation from this, which WebKit requires of a view offered
  // to a session.
  return true;
}

#else

bool enableAutomation(State&) { return false; }

#endif

}  // namespace snipwell::platform
