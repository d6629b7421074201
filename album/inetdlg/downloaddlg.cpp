/*
 * Runs the download dialog and the server dialog. OnInitDialog fills the texts and starts a worker
 * thread that calls the fetcher, which posts throttled progress messages and then one done message
 * to the dialog's window. On the dialog's thread, OnMessage joins the worker, copies result_ into
 * status_ and ends the dialog. Stop sets the cancel flag and joins, so Cancel and the destructor
 * never leave a worker running against this object. The server dialog keeps the typed URL only
 * when OK ends it.
 */
#include "album/inetdlg/downloaddlg.h"

#include "platform/sys/log.h"
#include "platform/ui/controls/progress.h"
#include "platform/win/dispatch.h"

#include <chrono>
#include <cstdio>

namespace album {

namespace {

constexpr uint32_t kProgressMessage = win::WM_APP + 0x173;
constexpr uint32_t kDoneMessage = win::WM_APP + 0x174;

std::string Bytes(uint64_t n) {
  char text[64];
  std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(n));
  return text;
}

} // namespace

AlbDownloadDlg::AlbDownloadDlg(ui::DialogTemplate dialogTemplate, std::string url,
                               std::string file, int codePage)
    : Dialog(std::move(dialogTemplate), codePage), url_(std::move(url)), file_(std::move(file)),
      fetch_([](const std::string& url, const std::string& file,
                const net::FetchProgress& progress, const std::atomic<bool>* cancel) {
        return net::Fetch(url, file, progress, cancel);
      }) {
  // Until a transfer ends, Status() reads as cancelled.
  status_.result = net::FetchResult::kCancelled;
}

AlbDownloadDlg::~AlbDownloadDlg() {
  Stop();
}

void AlbDownloadDlg::SetTexts(std::string status, std::string title) {
  status_text_ = std::move(status);
  title_ = std::move(title);
}

bool AlbDownloadDlg::OnInitDialog() {
  const ui::Hwnd self = GetHwnd();
  // An x of 0 means no place was given, so the dialog keeps its default position.
  SetTopMost(placeX_ ? std::optional<gdi::Point>(gdi::Point{placeX_, placeY_}) : std::nullopt);
  success_ = false;
  if (!status_text_.empty())
    ui::SetDlgItemText(self, kItemStatus, status_text_);
  if (!title_.empty())
    ui::SetDlgItemText(self, kItemTitle, title_);
  if (option_) {
    if (ui::Control* c = Item(kItemFileName))
      c->Show(false);
    if (ui::Control* c = Item(kItemTitle))
      c->Show(true);
  }
  // Only the part after the last '/' is shown: "/a/b.bin" shows "b.bin", and a path with no slash
  // is shown whole.
  const size_t slash = file_.rfind('/');
  ui::SetDlgItemTextUtf8(self, kItemFileName, file_.substr(slash == std::string::npos ? 0 : slash + 1));
  ui::SetDlgItemTextUtf8(self, kItemUrl, url_);
  ui::SendDlgItemMessage(self, kItemProgress, ui::PBM_SETRANGE32, 0, 100);
  // The transfer runs beside the dialog; it only posts what it has done.
  worker_ = std::thread([this, self] {
    int lastPercent = -1;
    uint64_t lastBytes = 0;
    // At most 20 posts a second: each wakes the dialog's thread, which on a
    // busy machine costs more than the bytes it tells of.
    constexpr auto kPostEvery = std::chrono::milliseconds(50);
    auto lastPost = std::chrono::steady_clock::now() - kPostEvery;
    result_ = fetch_(url_, file_,
                     [&](uint64_t done, uint64_t total) {
                       // An unknown total (0) gives 0 percent; 512 KB done of 2048 KB gives 25.
                       const int percent = total ? static_cast<int>(done * 100 / total) : 0;
                       // An unchanged percent is still posted after each further MiB, so the byte
                       // count keeps moving on large files.
                       if (percent == lastPercent && done - lastBytes < (1u << 20))
                         return;
                       const auto now = std::chrono::steady_clock::now();
                       // The final call, where done equals total, always passes the time check, so
                       // the last state is posted.
                       if (now - lastPost < kPostEvery && done != total)
                         return;
                       lastPost = now;
                       lastPercent = percent;
                       lastBytes = done;
                       // lParam carries kilobytes: 3,000,000 bytes posts 2929.
                       win::PostMessage(self, kProgressMessage, static_cast<ui::WParam>(percent),
                                        static_cast<ui::LParam>(done >> 10));
                     },
                     &cancel_);
    // Posted only after result_ is written; the join in OnMessage makes that write visible before
    // result_ is read.
    win::PostMessage(self, kDoneMessage);
  });
  return true;
}

std::optional<ui::LResult> AlbDownloadDlg::OnMessage(uint32_t message, ui::WParam wParam,
                                                     ui::LParam lParam) {
  if (message == kProgressMessage) {
    ui::SendDlgItemMessage(GetHwnd(), kItemProgress, ui::PBM_SETPOS, wParam);
    ui::SetDlgItemText(GetHwnd(), kItemBytes, Bytes(static_cast<uint64_t>(lParam)) + " KB");
    return 0;
  }
  if (message == kDoneMessage) {
    // The worker has already posted its end, so this join returns at once; it must come before
    // result_ is read.
    if (worker_.joinable())
      worker_.join();
    status_ = result_;
    success_ = status_.ok();
    if (success_) {
      ui::SendDlgItemMessage(GetHwnd(), kItemProgress, ui::PBM_SETPOS, 100);
      ui::SetDlgItemText(GetHwnd(), kItemBytes, Bytes(status_.bytes) + " bytes");
    } else if (status_.result != net::FetchResult::kCancelled) {
      sys::Warn("album", "%s: %s%s%s", url_.c_str(), net::FetchResultText(status_.result),
                status_.message.empty() ? "" : ": ", status_.message.c_str());
    }
    Finish(success_ ? ui::IDOK : ui::IDCANCEL);
    return 0;
  }
  return Dialog::OnMessage(message, wParam, lParam);
}

void AlbDownloadDlg::OnOK() {
  // OK stands for a whole file only.
  if (success_)
    Finish(ui::IDOK);
}

void AlbDownloadDlg::OnCancel() {
  Stop();
  // A file that finished before Cancel was pressed still ends the dialog with OK.
  Finish(success_ ? ui::IDOK : ui::IDCANCEL);
}

void AlbDownloadDlg::Stop() {
  // The flag is set before the join, so a running fetch is asked to stop rather than waited out.
  cancel_ = true;
  if (worker_.joinable()) {
    worker_.join();
    status_ = result_;
    success_ = status_.ok();
  }
}

void AlbDownloadDlg::Finish(int result) {
  // The done message and Cancel can both reach this point; only the first one ends the dialog.
  if (Ended())
    return;
  EndDialog(result);
  if (result == ui::IDOK && completion_)
    completion_();
}

AlbServerDlg::AlbServerDlg(ui::DialogTemplate dialogTemplate, std::string current, int codePage)
    : Dialog(std::move(dialogTemplate), codePage), current_(std::move(current)) {}

std::optional<std::string> AlbServerDlg::Run(ui::Hwnd owner) {
  // The reset keeps a second Run from returning text typed in an earlier one.
  typed_.reset();
  if (DoModal(owner) != ui::IDOK)
    return std::nullopt;
  return typed_;
}

bool AlbServerDlg::OnInitDialog() {
  ui::SetDlgItemText(GetHwnd(), kItemUrl, current_);
  return true;
}

void AlbServerDlg::OnOK() {
  typed_ = ui::GetDlgItemText(GetHwnd(), kItemUrl);
  EndDialog(ui::IDOK);
}

} // namespace album
