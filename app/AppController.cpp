/*
 * Launch builds the engine-side application first, then the root view controller, connects the
 * service layer to both, and only then starts the application. After that the host feeds events to
 * handleEvent between frames, and each event sets the application state, calls a life-cycle method
 * or passes input on. Touches go through two stages: deliverTouches keeps the fingers that belong
 * to overlays, and deliverViewTouches gives the remainder to the GL view. Both stages remember
 * fingers by id from one event to the next, so a finger stays with the receiver of its beginning.
 */
#include "app/AppController.h"

#include "app/AppDelegate.h"
#include "app/RootViewController.h"
#include "app/providers/ServiceProviders.h"
#include "app/services/ServiceGlue.h"
#include "app/services/ServiceSelectors.h"
#include "engine/audio/AudioEngineImpl.h"
#include "engine/bindings/jswrapper/ScriptEngine.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/MainThread.h"
#include "engine/platform/loop/RunLoop.h"
#include "engine/platform/media/Presenter.h"
#include "engine/platform/media/TextInput.h"
#include "engine/platform/system/Platform.h"
#include "engine/widgets/WebPage.h"

#include <algorithm>
#include <vector>

using engine::platform::HostEventKind;
using engine::platform::Platform;

namespace {
// Owned by hand: made in didFinishLaunching and deleted by applicationWillTerminate or by the
// controller's destructor, whichever comes first. Both set it to null after the delete, and the
// life-cycle methods test it before use.
AppDelegate* g_application = nullptr;
} // namespace

// Defined here and not in the header, where RootViewController is only declared: the unique_ptr
// member needs the complete type to destroy it.
AppController::AppController() = default;

// Takes back what launch handed out. The orientation query and the status bar observer both
// capture this, so leaving either in place would let a later call reach a destroyed controller.
AppController::~AppController() {
    Platform::setSupportedInterfaceOrientationsQuery(nullptr);
    // Text the services send from now on has no engine to run in.
    OCVJS::initEval(nullptr);
    // Clears the pointer only while it is still this controller's, so one set by someone else
    // survives.
    if (GM::viewController() == _viewController.get()) GM::setViewController(nullptr);
    Platform::removeObserver(this);
    if (g_application) {
        delete g_application;
        g_application = nullptr;
    }
}

AppDelegate* AppController::application() { return g_application; }

// The order matters: the selectors, the view controller and the script evaluation hook are all in
// place before start(), so whatever start() sets off can already use them. The result is true on
// every path.
bool AppController::didFinishLaunching() {
    registerServiceSelectors();
    SDKWrapper::getInstance()->didFinishLaunchingWithOptions();

    // The screen's bounds times its scale.
    g_application = new AppDelegate(Platform::screenPixelWidth(), Platform::screenPixelHeight());
    g_application->setMultitouch(true);

    _viewController = std::make_unique<RootViewController>();
    _viewController->loadView();
    // The window turns only to what both it and its root controller allow.
    Platform::setSupportedInterfaceOrientationsQuery([this] {
        // A bitwise AND, so an orientation needs its bit in both masks. If one side gives 24 and
        // the other 8, the result is 8; masks with no bit in common give 0.
        return supportedInterfaceOrientationsForWindow() & _viewController->supportedInterfaceOrientations();
    });

    wxjoj::didFinishLaunchingWithOptions();
    GM::setViewController(_viewController.get());
    OCVJS::initEval(&AppController::evaluateScriptText);

    // Showing the window lays the view out on the next turn of the run loop.
    RootViewController* controller = _viewController.get();
    // This only queues the layout. The host runs the loop after didFinishLaunching has returned,
    // so layoutView comes after start() and not in the middle of launch.
    engine::platform::RunLoop::main().performLater(
        [controller] { controller->layoutView(Platform::screenWidth(), Platform::screenHeight()); });
    Platform::addObserver(engine::platform::DidChangeStatusBarOrientationNotification, this,
                          [this] { statusBarOrientationChanged(); });
    ServiceClients::facebookDidFinishLaunching();

    g_application->start();
    ServiceClients::attributionInit();
    return true;
}

// The first two calls are told of every URL and have no say in the result. The last two are asked
// in turn, and the first to return true ends the search: a URL that facebookOpenURL accepts is not
// shown to lineHandleOpenURL.
bool AppController::openURL(const std::string& url, const OpenURLOptions& options) {
    ServiceClients::attributionOpenURL(url, options);
    qqjoj::openURL(url, options);
    if (ServiceClients::facebookOpenURL(url, options)) return true;
    return ServiceClients::lineHandleOpenURL(url);
}

// Packs the two strings into options and asks the same clients in the same order as the other
// overload, but without the call to qqjoj::openURL.
bool AppController::openURL(const std::string& url, const std::string& sourceApplication,
                            const std::string& annotation) {
    const OpenURLOptions options{sourceApplication, annotation};
    ServiceClients::attributionOpenURL(url, options);
    if (ServiceClients::facebookOpenURL(url, options)) return true;
    return ServiceClients::lineHandleOpenURL(url);
}

bool AppController::continueUserActivity(const std::string& activityType) {
    return ServiceClients::attributionContinueUserActivity(activityType);
}

void AppController::didReceiveRemoteNotification(const RemoteNotification& notification,
                                                 const FetchCompletionHandler& completionHandler) {
    if (completionHandler) completionHandler(0);
    ServiceClients::attributionDidReceiveRemoteNotification(notification);
}

void AppController::didRegisterForRemoteNotificationsWithDeviceToken(const std::vector<uint8_t>& deviceToken) {
    ServiceClients::attributionDidRegisterForRemoteNotifications(deviceToken);
}

int AppController::supportedInterfaceOrientationsForWindow() const {
    return GM::getInstance()->superUIInterfaceOrientation();
}

void AppController::evaluateScriptText(const std::string& text) {
    // The closure holds its own copy because it may run after the caller's string is gone.
    std::string copy = text;
    engine::MainThread::perform([copy] {
        // With its length: a NUL inside the text cannot cut it short.
        if (!se::ScriptEngine::getInstance()->evalString(copy.data(), static_cast<ssize_t>(copy.size())))
            engine::log("%s", kEvaluationFailureLine);
    });
}

void AppController::applicationWillResignActive() {
    // The engine side pauses before the service wrapper hears of it; applicationDidBecomeActive
    // keeps the same order. The test covers calls outside the application's lifetime.
    if (g_application) g_application->onPause();
    SDKWrapper::getInstance()->applicationWillResignActive();
}

void AppController::applicationDidBecomeActive() {
    if (g_application) g_application->onResume();
    SDKWrapper::getInstance()->applicationDidBecomeActive();
    ServiceClients::attributionDidBecomeActive();
    ServiceClients::facebookActivateApp();
}

void AppController::applicationDidEnterBackground() { SDKWrapper::getInstance()->applicationDidEnterBackground(); }

void AppController::applicationWillEnterForeground() { SDKWrapper::getInstance()->applicationWillEnterForeground(); }

// The wrapper is told while the application still exists. Setting the pointer to null afterwards
// keeps the destructor from deleting it a second time.
void AppController::applicationWillTerminate() {
    SDKWrapper::getInstance()->applicationWillTerminate();
    delete g_application;
    g_application = nullptr;
}

// Takes the new size in pixels, the same unit the application was constructed with, not the one
// layoutView gets.
void AppController::statusBarOrientationChanged() {
    const int width = Platform::screenPixelWidth();
    const int height = Platform::screenPixelHeight();
    if (g_application) g_application->updateViewSize(width, height);
}

void AppController::handleEvent(const engine::platform::HostEvent& event) {
    using engine::platform::ApplicationState;
    switch (event.kind) {
        case HostEventKind::TouchBegin:
        case HostEventKind::TouchMove:
        case HostEventKind::TouchEnd:
        case HostEventKind::TouchCancel: deliverTouches(event); break;
        case HostEventKind::Pause: resignActive(); break;
        case HostEventKind::Resume:
            // The state changes before the callbacks run, so an observer that reads it sees
            // Active. The host follows the same three steps at the end of launch.
            Platform::setApplicationState(ApplicationState::Active);
            applicationDidBecomeActive();
            Platform::postNotification(engine::platform::DidBecomeActiveNotification);
            break;
        case HostEventKind::Background:
            // An active application always resigns active before it leaves.
            if (Platform::applicationState() == ApplicationState::Active) resignActive();
            // From Active, a Background event passes through Inactive, with onPause and the resign
            // notification, and then arrives here. If a Pause event came first, the state is
            // already Inactive and onPause is not sent twice.
            Platform::setApplicationState(ApplicationState::Background);
            applicationDidEnterBackground();
            break;
        case HostEventKind::AudioInterruption:
            Platform::postNotification(event.interruptionBegan ? engine::AudioInterruptionBeganNotification
                                                               : engine::AudioInterruptionEndedNotification);
            break;
        case HostEventKind::Foreground:
            // Goes only as far as Inactive. It takes a separate Resume event to reach Active and
            // call onResume.
            Platform::setApplicationState(ApplicationState::Inactive);
            applicationWillEnterForeground();
            break;
        case HostEventKind::Orientation: {
            const int orientation = event.orientation;
            if (_viewController) {
                // The change travels as a closure so that the controller can wrap its rotation
                // around it. The orientation is copied into the closure, which therefore needs
                // nothing from the event.
                _viewController->rotate([orientation] { Platform::setDeviceOrientation(orientation); });
            } else {
                Platform::setDeviceOrientation(orientation);
            }
            break;
        }
        case HostEventKind::Motion: engine::platform::MotionManager::setMeasuredSample(event.motion); break;
        case HostEventKind::AlertTap: {
            std::string error;
            if (!engine::platform::Presenter::tap(event.index, &error)) engine::log("alert-tap: %s", error.c_str());
            break;
        }
        case HostEventKind::OpenURL: openURL(event.url, OpenURLOptions{event.sourceApplication, ""}); break;
        case HostEventKind::Complete: {
            const size_t done = providers::ServiceProviders::release(event.provider);
            if (done == 0) engine::log("complete: no request of %s is held", event.provider.c_str());
            break;
        }
        // Only asks the loop to stop, with status 0. The host calls applicationWillTerminate once
        // the loop has returned, so nothing is torn down while an event is still being handled.
        case HostEventKind::Terminate: engine::platform::RunLoop::main().stop(0); break;
        case HostEventKind::WebNavigate:
        case HostEventKind::WebAlert: {
            const bool navigate = event.kind == HostEventKind::WebNavigate;
            auto page = engine::WebPage::pageNumber(static_cast<size_t>(event.webView));
            if (!page) {
                engine::log("%s: no web view %d", navigate ? "web-navigate" : "web-alert", event.webView);
            } else if (navigate) {
                page->followLink(event.pageText);
            } else {
                page->callAlert(event.pageText);
            }
            break;
        }
        case HostEventKind::TextType:
        case HostEventKind::TextCompose:
        case HostEventKind::TextCommit:
        case HostEventKind::TextPaste:
        case HostEventKind::TextReturn:
        case HostEventKind::TextConfirm:
        case HostEventKind::KeyboardHeight:
        case HostEventKind::KeyboardHide: {
            std::string error;
            if (!engine::platform::performTextEvent(event, &error))
                engine::log("%s: %s", engine::platform::eventKindName(event.kind), error.c_str());
            break;
        }
    }
}

// Shared by Pause and Background. It mirrors Resume: first the state, then the life-cycle call,
// then the notification.
void AppController::resignActive() {
    Platform::setApplicationState(engine::platform::ApplicationState::Inactive);
    applicationWillResignActive();
    Platform::postNotification(engine::platform::WillResignActiveNotification);
}

// Splits one event by receiver. Say fingers 1 and 3 begin on overlay A and finger 2 misses every
// overlay: A gets one call with 1 and 3, and finger 2 is left in forView. On the next move, 1 and
// 3 are found in _overlayTouches and go to A without a new hit test, wherever they are now.
void AppController::deliverTouches(const engine::platform::HostEvent& event) {
    using engine::platform::OverlayTouch;
    using engine::platform::OverlayView;
    const bool ending = event.kind == HostEventKind::TouchEnd || event.kind == HostEventKind::TouchCancel;
    std::vector<std::pair<std::shared_ptr<OverlayView>, std::vector<OverlayTouch>>> onOverlays;
    // A copy keeps the event's kind for the second stage; its touches are refilled with those that
    // no overlay takes.
    engine::platform::HostEvent forView = event;
    forView.touches.clear();
    for (const auto& t : event.touches) {
        std::shared_ptr<OverlayView> overlay;
        auto bound = _overlayTouches.find(t.id);
        if (bound != _overlayTouches.end()) {
            // A finger that is already down cannot begin again.
            if (event.kind == HostEventKind::TouchBegin) continue;
            overlay = bound->second.lock();
            // Erased only after lock(), since erasing invalidates bound. While the finger stays
            // down the entry remains even if its overlay is gone, which keeps later moves from
            // falling through to the GL view.
            if (ending) _overlayTouches.erase(bound);
            // Its view went away: the rest of the sequence reaches no one.
            if (!overlay) continue;
        } else if (event.kind == HostEventKind::TouchBegin && !_touches.count(t.id) && _viewController) {
            // Only a beginning finger that the GL view does not already hold is hit-tested. A
            // finger that started on the view therefore stays there when it slides over an
            // overlay.
            overlay = _viewController->overlays()->hitTest(t.x, t.y);
            if (overlay) _overlayTouches[t.id] = overlay;
        }
        if (!overlay) {
            forView.touches.push_back(t);
            continue;
        }
        // Fingers are grouped so that each overlay gets a single call. The shared pointer in the
        // group also keeps the overlay alive until its call is done, even if a handler drops the
        // last other reference.
        auto group =
            std::find_if(onOverlays.begin(), onOverlays.end(), [&](const auto& g) { return g.first == overlay; });
        if (group == onOverlays.end()) group = onOverlays.insert(onOverlays.end(), {overlay, {}});
        group->second.push_back({t.id, t.x, t.y});
    }
    for (const auto& [overlay, touches] : onOverlays) {
        switch (event.kind) {
            case HostEventKind::TouchBegin: overlay->touchesBegan(touches); break;
            case HostEventKind::TouchMove: overlay->touchesMoved(touches); break;
            case HostEventKind::TouchEnd: overlay->touchesEnded(touches); break;
            default: overlay->touchesCancelled(touches); break;
        }
    }
    if (!forView.touches.empty()) deliverViewTouches(forView);
}

// Turns touches into PlatformTouch objects that last for the whole sequence, so the view sees the
// same pointer for a finger from its beginning to its end. Without a view nothing is recorded, and
// a finger that begins then is ignored when it moves.
void AppController::deliverViewTouches(const engine::platform::HostEvent& event) {
    engine::EngineEAGLView* view = _viewController ? _viewController->view() : nullptr;
    if (!view) return;
    std::vector<const engine::PlatformTouch*> touches;
    std::vector<int> ended;
    for (const auto& t : event.touches) {
        auto it = _touches.find(t.id);
        if (event.kind == HostEventKind::TouchBegin) {
            // A finger that is already down cannot begin again.
            if (it != _touches.end()) continue;
            it = _touches.emplace(t.id, std::make_unique<engine::PlatformTouch>()).first;
        } else if (it == _touches.end()) {
            // A move or end of a finger whose beginning was never recorded is dropped.
            continue;
        }
        it->second->x = t.x;
        it->second->y = t.y;
        touches.push_back(it->second.get());
        if (event.kind == HostEventKind::TouchEnd || event.kind == HostEventKind::TouchCancel) ended.push_back(t.id);
    }
    if (touches.empty()) return;
    switch (event.kind) {
        case HostEventKind::TouchBegin: view->touchesBegan(touches); break;
        case HostEventKind::TouchMove: view->touchesMoved(touches); break;
        case HostEventKind::TouchEnd: view->touchesEnded(touches); break;
        default: view->touchesCancelled(touches); break;
    }
    // Must follow the calls above: touches holds raw pointers into _touches, and erasing earlier
    // would leave the view with freed objects.
    for (int id : ended) _touches.erase(id);
}
