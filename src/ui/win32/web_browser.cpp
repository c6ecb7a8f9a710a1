/*
 * Embeds the system's WebBrowser control in a child host window and offers it as a BrowserControl.
 * Create builds the host and a Site that answers the control's questions about its window and
 * place, then creates the control, attaches the site, activates it in place, takes its
 * IWebBrowser2 and navigates; the destructor undoes these in reverse order. The host's WM_SIZE
 * resizes the control through Fit. The maker writes the emulation registry value once per process,
 * before the first control is made.
 */
#include "ui/win32/web_browser.h"

// clang-format off
#include <windows.h>
#include <exdisp.h>
#include <ole2.h>
#include <wininet.h>
// clang-format on

#include <memory>
#include <string>
#include <vector>

#include "ui/win32/wide_text.h"

namespace lumirack {
namespace {

constexpr wchar_t kHostClass[] = L"LumirackBrowserHost";
constexpr DWORD kIe11Mode = 11001;  // IE11 standards mode, whatever the page declares

// The smallest site the control needs to be shown in place in a child window: it asks the site
// for its window and its place, and for the frame it may put menus and tools into (it gets
// none). One object serves as client site, in-place site and frame.
class Site final : public IOleClientSite, public IOleInPlaceSite, public IOleInPlaceFrame {
 public:
  // The count starts at 1: that is the reference WebBrowser keeps in site_ and drops in its
  // destructor.
  explicit Site(HWND host) : host_(host) {}

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // IOleWindow is answered through the in-place site base and IOleInPlaceUIWindow through the
    // frame base, since several bases derive from them and a direct cast would be ambiguous; each
    // successful answer adds a reference for the caller to release.
    if (riid == IID_IUnknown || riid == IID_IOleClientSite) {
      *out = static_cast<IOleClientSite*>(this);
    } else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceSite) {
      *out = static_cast<IOleInPlaceSite*>(this);
    } else if (riid == IID_IOleInPlaceUIWindow || riid == IID_IOleInPlaceFrame) {
      *out = static_cast<IOleInPlaceFrame*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs_); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG left = InterlockedDecrement(&refs_);
    // The private destructor leaves Release, at the last reference, as the only way the object is
    // freed.
    if (left == 0) delete this;
    return left;
  }

  // IOleClientSite
  STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
  STDMETHODIMP GetContainer(IOleContainer** container) override {
    // The site has no container to offer.
    if (container) *container = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP ShowObject() override { return S_OK; }
  STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleWindow, for the in-place site and the frame alike
  STDMETHODIMP GetWindow(HWND* window) override {
    if (!window) return E_POINTER;
    *window = host_;
    return S_OK;
  }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // IOleInPlaceSite
  STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnUIActivate() override { return S_OK; }
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                LPRECT place, LPRECT clip, LPOLEINPLACEFRAMEINFO info) override {
    // The frame is handed out with a reference of its own and no separate document window; place
    // and clip are both the host's whole client area, so the control fills the host.
    if (!frame || !document || !place || !clip || !info) return E_POINTER;
    *frame = static_cast<IOleInPlaceFrame*>(this);
    AddRef();
    *document = nullptr;
    GetClientRect(host_, place);
    GetClientRect(host_, clip);
    info->fMDIApp = FALSE;
    // The top-level window above the host serves as the frame window.
    info->hwndFrame = GetAncestor(host_, GA_ROOT);
    info->haccel = nullptr;
    info->cAccelEntries = 0;
    return S_OK;
  }
  // S_FALSE: the site does not scroll.
  STDMETHODIMP Scroll(SIZE) override { return S_FALSE; }
  STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
  STDMETHODIMP DiscardUndoState() override { return S_OK; }
  STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
  STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }

  // IOleInPlaceUIWindow and IOleInPlaceFrame: no menus, tools or status text to share.
  STDMETHODIMP GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
  STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
  STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return OLE_E_INVALIDRECT; }
  STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }
  STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
  STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
  STDMETHODIMP RemoveMenus(HMENU) override { return E_NOTIMPL; }
  STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
  STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
  // S_FALSE tells the control the frame did not handle the keystroke.
  STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

 private:
  ~Site() = default;
  LONG refs_ = 1;
  HWND host_;
};

template <typename T>
void ReleaseInto(T*& pointer) {
  if (pointer) pointer->Release();
  pointer = nullptr;
}

class WebBrowser final : public BrowserControl {
 public:
  ~WebBrowser() override {
    // Loading stops first; the object is then closed without saving and detached from its site, so
    // it drops its own reference to the Site before site_'s is released. Clearing the user data
    // before destruction keeps HostProc from reaching this object.
    if (browser_) browser_->Stop();
    ReleaseInto(browser_);
    if (object_) {
      object_->Close(OLECLOSE_NOSAVE);
      object_->SetClientSite(nullptr);
    }
    ReleaseInto(object_);
    ReleaseInto(site_);
    if (host_) {
      SetWindowLongPtrW(host_, GWLP_USERDATA, 0);
      DestroyWindow(host_);
    }
  }

  bool Create(HWND parent, const std::wstring& address) {
    RegisterHostClass();
    // The host starts at zero size; the parent's later sizing reaches Fit through WM_SIZE.
    host_ =
        CreateWindowExW(0, kHostClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_TABSTOP, 0,
                        0, 0, 0, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!host_) return false;
    // Set after creation, so messages sent while the window is being made find no object in
    // HostProc.
    SetWindowLongPtrW(host_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    site_ = new Site(host_);
    if (FAILED(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                reinterpret_cast<void**>(&object_)))) {
      // On any failure false is returned with the parts made so far still held; the maker then
      // destroys the object and the destructor releases them.
      return false;
    }
    if (FAILED(object_->SetClientSite(site_))) return false;
    RECT place{};
    GetClientRect(host_, &place);
    if (FAILED(object_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site_, 0, host_, &place))) {
      return false;
    }
    if (FAILED(object_->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser_)))) {
      return false;
    }
    // Before the first navigation, so that no page of it can raise a dialog.
    browser_->put_Silent(VARIANT_TRUE);
    // The address becomes a BSTR for Navigate and is freed once the call returns; the empty
    // VARIANTs leave flags, target frame, post data and headers unset.
    BSTR url = SysAllocStringLen(address.data(), static_cast<UINT>(address.size()));
    VARIANT empty;
    VariantInit(&empty);
    const HRESULT navigated = browser_->Navigate(url, &empty, &empty, &empty, &empty);
    SysFreeString(url);
    return SUCCEEDED(navigated);
  }

  HWND Handle() const override { return host_; }

  Text Location() const override { return GbkFromWide(WideLocation()); }

  // WinInet's store holds what the browser received; without the HttpOnly flag it gives the
  // cookies a script of the page would see, also where the control has no document to ask.
  Text Cookie() const override {
    const std::wstring url = WideLocation();
    // Without a location there is no URL to ask about; the first call asks only for the size, and
    // a failure of either call, as when the store holds no cookies for the URL, gives empty text.
    if (url.empty()) return {};
    DWORD size = 0;
    if (!InternetGetCookieExW(url.c_str(), nullptr, nullptr, &size, 0, nullptr) || size == 0) {
      return {};
    }
    // The size is counted in characters by some versions and in bytes by others: room for both.
    std::vector<wchar_t> buffer(size + 1, L'\0');
    if (!InternetGetCookieExW(url.c_str(), nullptr, buffer.data(), &size, 0, nullptr)) return {};
    // The last slot is zeroed so the text ends within the buffer whatever unit the size was
    // counted in.
    buffer.back() = L'\0';
    return GbkFromWide(buffer.data());
  }

 private:
  std::wstring WideLocation() const {
    if (!browser_) return {};
    BSTR url = nullptr;
    // The BSTR's own length is used for the copy, and the BSTR is freed after it.
    if (FAILED(browser_->get_LocationURL(&url)) || !url) return {};
    std::wstring out(url, SysStringLen(url));
    SysFreeString(url);
    return out;
  }

  void Fit() {
    if (!object_) return;
    RECT place{};
    GetClientRect(host_, &place);
    IOleInPlaceObject* inPlace = nullptr;
    if (SUCCEEDED(
            object_->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace)))) {
      // The position and the clip are both the host's client area.
      inPlace->SetObjectRects(&place, &place);
      inPlace->Release();
    }
  }

  static LRESULT CALLBACK HostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<WebBrowser*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Only WM_SIZE is acted on, and only while the user data holds the object.
    if (message == WM_SIZE && self) self->Fit();
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }

  static void RegisterHostClass() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // Registered already by an earlier control: nothing more to do.
    if (GetClassInfoExW(GetModuleHandleW(nullptr), kHostClass, &wc)) return;
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = HostProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // COLOR_WINDOW + 1 is the form a system colour takes as a class brush: its index plus one.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kHostClass;
    RegisterClassExW(&wc);
  }

  HWND host_ = nullptr;
  Site* site_ = nullptr;
  IOleObject* object_ = nullptr;
  IWebBrowser2* browser_ = nullptr;
};

std::wstring ExecutableName() {
  std::wstring path(MAX_PATH, L'\0');
  // GetModuleFileNameW returns the buffer size when it cut the path, so the buffer doubles until
  // the path fits: a 300-character path fills all 260, then fits in 520. Zero means failure and
  // gives an empty name.
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::size_t slash = path.find_last_of(L"\\/");
  // Only the file name after the last backslash or slash names the registry value.
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool SetBrowserEmulation(const std::wstring& executableName) {
  // An empty name leaves no value to write.
  if (executableName.empty()) return false;
  HKEY key = nullptr;
  // The key is opened, or created where it does not exist, under HKEY_CURRENT_USER.
  if (RegCreateKeyExW(HKEY_CURRENT_USER,
                      L"Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\"
                      L"FEATURE_BROWSER_EMULATION",
                      0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  // The value named after the executable holds the DWORD mode.
  const DWORD mode = kIe11Mode;
  const bool written =
      RegSetValueExW(key, executableName.c_str(), 0, REG_DWORD,
                     reinterpret_cast<const BYTE*>(&mode), sizeof mode) == ERROR_SUCCESS;
  RegCloseKey(key);
  return written;
}

BrowserMaker WebBrowserMaker() {
  // The static is initialised on the lambda's first call only, once per process however many
  // controls follow; its result is ignored, so a control is made whatever the write gave.
  return [](HWND parent, const std::wstring& address) -> std::unique_ptr<BrowserControl> {
    // Read by the control as it is created, so set before the first one.
    static const bool emulation = SetBrowserEmulation(ExecutableName());
    (void)emulation;
    auto browser = std::make_unique<WebBrowser>();
    // A failed Create gives null, and the partly built control is destroyed here.
    if (!browser->Create(parent, address)) return nullptr;
    return browser;
  };
}

}  // namespace lumirack
