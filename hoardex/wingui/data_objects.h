// Drag and drop with other programs: files dropped in (a list of files from
// the desktop or a file manager) and members dragged out (as a list of the
// files they were written to).
#ifndef HOARDEX_WINGUI_DATA_OBJECTS_H
#define HOARDEX_WINGUI_DATA_OBJECTS_H

#include <ole2.h>

#include <functional>
#include <string>
#include <vector>

namespace hoardex::wingui {

// The reference count and interface query of an object of one interface.
template <typename Interface>
class ComObject : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == __uuidof(Interface)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&references_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = ::InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

 protected:
  virtual ~ComObject() = default;

 private:
  LONG references_ = 1;
};

// A list of files as a drag hands it over (CF_HDROP); nullptr when out of memory.
HGLOBAL FileListMemory(const std::vector<std::wstring>& paths);

// The local files a drop brings, none when it brings anything else or
// comes from this window's own members.
std::vector<std::string> DroppedFiles(IDataObject* data);

// Takes drops of files: over says what a drop at a point of the screen
// would do (DROPEFFECT_COPY or DROPEFFECT_NONE), drop takes it.
class FileDropTarget final : public ComObject<IDropTarget> {
 public:
  using Over = std::function<bool(const std::vector<std::string>& paths, POINT screen)>;
  using Take = std::function<void(const std::vector<std::string>& paths, POINT screen)>;
  using Leave = std::function<void()>;
  FileDropTarget(Over over, Take take, Leave leave);

  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL at, DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL at, DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragLeave() override;
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL at, DWORD* effect) override;

 private:
  Over over_;
  Take take_;
  Leave leave_;
  std::vector<std::string> paths_;  // of the drag over the window
};

// Members dragged out: the files are being written while the drag starts,
// and whoever takes the list of files waits until they are complete
// (finish: true when all were written).
class MembersOut final : public ComObject<IDataObject> {
 public:
  MembersOut(const std::vector<std::string>& paths, std::function<bool()> finish);

  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override;
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override;
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override;
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override;
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override;

 private:
  std::vector<std::wstring> paths_;
  std::function<bool()> finish_;
  bool finished_ = false;
  bool complete_ = false;
};

// The mouse decides: released drops, Escape or another button stops.
class DragSource final : public ComObject<IDropSource> {
 public:
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override;
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) override;
};

}  // namespace hoardex::wingui

#endif
