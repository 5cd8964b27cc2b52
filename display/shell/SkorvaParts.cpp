#include "SkorvaParts.h"

#include "ChildFrameSynchron.h"
#include "Diagramm.h"
#include "DlgDefaultColors.h"
#include "DlgKanalTabelle.h"
#include "DlgVersionTracking.h"
#include "DlgWindowProperties.h"
#include "LayoutDocument.h"
#include "MainFrame.h"
#include "ShellHooks.h"

void RegisterSkorvaParts() {
  RegisterWindowKind(0, [] { return std::unique_ptr<CChildFrame>(new CChildFrameSynchron()); });
  ShellHooks& hooks = GetShellHooks();
  hooks.saveLayout = [](CMainFrame& frame) { return SaveLayoutDocument(frame); };
  hooks.loadLayout = [](CMainFrame& frame, const std::string& path, bool report) {
    return LoadLayoutDocument(frame, path, report);
  };
  hooks.createKanalTabelle = [](CMainFrame& frame) -> std::unique_ptr<fw::Dialog> {
    auto dlg = std::make_unique<CDlgKanalTabelle>(&frame);
    if (!dlg->Create(&frame)) return nullptr;
    return dlg;
  };
  hooks.fillKanalTabelle = [](fw::Dialog& dlg) {
    if (auto* table = dynamic_cast<CDlgKanalTabelle*>(&dlg)) table->FillList();
  };
  hooks.showVersionTracking = [](const std::string& text, const std::string& caption) {
    CDlgVersionTracking dlg(CMainFrame::Get());
    dlg.m_strText = text;
    dlg.m_strCaption = caption;
    dlg.DoModal();
  };
  hooks.editLineDefaultColors = [](CColorPalette& palette) {
    CDlgDefaultColors dlg(CMainFrame::Get());
    dlg.SetFromPalette(palette);
    if (dlg.DoModal() != fw::IDOK) return false;
    dlg.CopyToPalette(palette);
    return true;
  };
  hooks.editKombiDefaultColors = [](CColorPalette& palette) {
    CDlgColorPalette dlg(palette, CMainFrame::Get());
    dlg.DoModal();
    return true;  // every change is in the palette already
  };
  hooks.askRecorderName = [](std::string& name) {
    CDlgRecorderName dlg(CMainFrame::Get());
    dlg.m_strName = name;
    if (dlg.DoModal() != fw::IDOK) return false;
    name = dlg.m_strName;
    return true;
  };
  hooks.askFontHeight = [](int& height) {
    CDlgFontHeight dlg(CMainFrame::Get());
    dlg.m_nHeight = height;
    if (dlg.DoModal() != fw::IDOK) return false;
    height = dlg.m_nHeight;
    return true;
  };
  DiagrammOps& ops = hooks.diagramme;
  ops.create = [](CColorPalette* palette) -> CDiagramm* { return new CDiagramm(palette); };
  ops.destroy = [](CDiagramm* d) { delete d; };
  ops.addKanal = [](CDiagramm* d, int kanal) { return d ? d->AddKanal(kanal) : -1; };
  ops.resolveKanaele = [](CDiagramm* d) {
    if (d) d->ResolveKanaele();
  };
  ops.setFontHeight = [](CDiagramm* d, int height) {
    if (d) d->SetTextHeight(height);
  };
  ops.getPosition = [](const CDiagramm* d) { return d ? d->GetPosition() : fw::Rect(); };
  ops.getKanalCount = [](const CDiagramm* d) { return d ? d->GetKanalCount() : 0; };
}
