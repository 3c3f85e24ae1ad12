/*
 * Moves lists of files between this window and other programs through OLE drag and drop. Coming
 * in, FileDropTarget reads the paths when the drag enters, asks its callback at each move whether
 * they may land, and hands them over on the drop. Going out, MembersOut offers the paths at once
 * but gives up the list only after its finish callback says the files are written. Both directions
 * use the CF_HDROP layout, and an extra private format marks the program's own drags so that
 * DroppedFiles refuses them.
 */
#include "hoardex/wingui/data_objects.h"

#include <shlobj.h>
#include <shellapi.h>

#include <cstring>

#include "hoardex/wingui/text.h"

namespace hoardex::wingui {

namespace {

// Marks a drag of this window's members, so that it is never dropped back in.
UINT OwnMembersFormat() {
  // Windows gives the same number to everyone who registers this name, so a drag from a second
  // running copy of the program carries the mark too.
  static const UINT format = ::RegisterClipboardFormatW(L"hoardex archive members");
  return format;
}

FORMATETC FormatOf(UINT format) { return {static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

// QueryGetData asks without fetching, so testing a drag does not make MembersOut wait for its
// files.
bool Offers(IDataObject* data, UINT format) {
  FORMATETC asked = FormatOf(format);
  return data->QueryGetData(&asked) == S_OK;
}


}  // namespace

HGLOBAL FileListMemory(const std::vector<std::wstring>& paths) {
  // The extra character is the empty string that ends the list; GMEM_ZEROINIT leaves it zero. One
  // path of 4 characters needs 20 + 2 + 10 = 32 bytes.
  std::size_t size = sizeof(DROPFILES) + sizeof(wchar_t);
  for (const std::wstring& path : paths) size += (path.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  if (memory == nullptr) return nullptr;
  auto* files = static_cast<DROPFILES*>(::GlobalLock(memory));
  files->pFiles = sizeof(DROPFILES);
  files->fWide = TRUE;
  auto* at = reinterpret_cast<wchar_t*>(files + 1);
  for (const std::wstring& path : paths) {
    std::memcpy(at, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
    at += path.size() + 1;
  }
  ::GlobalUnlock(memory);
  return memory;
}

std::vector<std::string> DroppedFiles(IDataObject* data) {
  std::vector<std::string> paths;
  if (data == nullptr || Offers(data, OwnMembersFormat())) return paths;
  FORMATETC asked = FormatOf(CF_HDROP);
  STGMEDIUM medium{};
  if (data->GetData(&asked, &medium) != S_OK) return paths;
  if (auto* drop = static_cast<HDROP>(::GlobalLock(medium.hGlobal))) {
    const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
      // The length asked for excludes the closing zero: a path of 4 characters gets a buffer of 5
      // and is cut back to 4.
      std::wstring path(::DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
      path.resize(::DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size())));
      const std::string utf8 = Utf8Path(path);
      // One path that Utf8Path returns empty clears the whole list, so a drop is not taken in
      // part.
      if (utf8.empty()) {
        paths.clear();
        break;
      }
      paths.push_back(utf8);
    }
    ::GlobalUnlock(medium.hGlobal);
  }
  ::ReleaseStgMedium(&medium);
  return paths;
}

// --- Dropping in -----------------------------------------------------------------

FileDropTarget::FileDropTarget(Over over, Take take, Leave leave)
    : over_(std::move(over)), take_(std::move(take)), leave_(std::move(leave)) {}


HRESULT FileDropTarget::DragEnter(IDataObject* data, DWORD keys, POINTL at, DWORD* effect) {
  paths_ = DroppedFiles(data);
  return DragOver(keys, at, effect);
}

HRESULT FileDropTarget::DragOver(DWORD, POINTL at, DWORD* effect) {
  const bool takes = !paths_.empty() && over_(paths_, POINT{at.x, at.y});
  *effect = takes ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  return S_OK;
}

HRESULT FileDropTarget::DragLeave() {
  paths_.clear();
  leave_();
  return S_OK;
}

HRESULT FileDropTarget::Drop(IDataObject* data, DWORD keys, POINTL at, DWORD* effect) {
  paths_ = DroppedFiles(data);
  // Asks again at the final point, since effect decides below whether the paths are taken.
  DragOver(keys, at, effect);
  leave_();
  if (*effect != DROPEFFECT_NONE) take_(paths_, POINT{at.x, at.y});
  paths_.clear();
  return S_OK;
}

// --- Dragging out -----------------------------------------------------------------

MembersOut::MembersOut(const std::vector<std::string>& paths, std::function<bool()> finish)
    : finish_(std::move(finish)) {
  for (const std::string& path : paths) paths_.push_back(Wide(path));
}


HRESULT MembersOut::QueryGetData(FORMATETC* format) {
  if (format == nullptr) return E_INVALIDARG;
  if ((format->cfFormat != CF_HDROP && format->cfFormat != OwnMembersFormat()) || !(format->tymed & TYMED_HGLOBAL)) {
    return DV_E_FORMATETC;
  }
  return S_OK;
}

HRESULT MembersOut::GetData(FORMATETC* format, STGMEDIUM* medium) {
  if (format == nullptr || medium == nullptr) return E_INVALIDARG;
  const HRESULT offered = QueryGetData(format);
  if (offered != S_OK) return offered;
  if (format->cfFormat == CF_HDROP) {
    if (!finished_) {
      // Set before the call: finish_ runs once, and later requests reuse its answer in complete_.
      finished_ = true;
      complete_ = finish_();
    }
    if (!complete_) return E_FAIL;
  }
  // The mark of own members holds nothing.
  HGLOBAL memory = format->cfFormat == CF_HDROP ? FileListMemory(paths_) : ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 1);
  if (memory == nullptr) return E_OUTOFMEMORY;
  medium->tymed = TYMED_HGLOBAL;
  medium->hGlobal = memory;
  // With no release object named, the receiver frees the memory through ReleaseStgMedium.
  medium->pUnkForRelease = nullptr;
  return S_OK;
}

HRESULT MembersOut::GetDataHere(FORMATETC*, STGMEDIUM*) { return E_NOTIMPL; }

HRESULT MembersOut::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) {
  if (out != nullptr) out->ptd = nullptr;
  return E_NOTIMPL;
}

HRESULT MembersOut::SetData(FORMATETC*, STGMEDIUM*, BOOL) { return E_NOTIMPL; }

HRESULT MembersOut::EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) {
  if (direction != DATADIR_GET) return E_NOTIMPL;
  FORMATETC formats[] = {FormatOf(CF_HDROP), FormatOf(OwnMembersFormat())};
  return ::SHCreateStdEnumFmtEtc(2, formats, out);
}

HRESULT MembersOut::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) { return OLE_E_ADVISENOTSUPPORTED; }
HRESULT MembersOut::DUnadvise(DWORD) { return OLE_E_ADVISENOTSUPPORTED; }
HRESULT MembersOut::EnumDAdvise(IEnumSTATDATA**) { return OLE_E_ADVISENOTSUPPORTED; }

// --- The drag itself -------------------------------------------------------------


HRESULT DragSource::QueryContinueDrag(BOOL escape, DWORD keys) {
  // Tested before the release of the left button, so Escape wins when both come together.
  if (escape || (keys & MK_RBUTTON)) return DRAGDROP_S_CANCEL;
  if (!(keys & MK_LBUTTON)) return DRAGDROP_S_DROP;
  return S_OK;
}

HRESULT DragSource::GiveFeedback(DWORD) { return DRAGDROP_S_USEDEFAULTCURSORS; }

}  // namespace hoardex::wingui
