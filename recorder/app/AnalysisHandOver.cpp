/*
 * Calls the analysis program by numeric dispatch id; the constructor gives the driver the name
 * that belongs to each id. An id changed in a method must be changed in that table too.
 */
#include "AnalysisHandOver.h"

CZarveskDocument::CZarveskDocument() {
  SetDispatchNames({{3, "Attach"}, {36, "PlayVideo"}, {37, "LoadDocument"}, {38, "LoadDataFile"}});
}

// std::get throws std::bad_variant_access if the reply holds something other than a bool.
bool CZarveskDocument::Attach() { return std::get<bool>(InvokeHelper(3, fw::DispatchType::Bool)); }

bool CZarveskDocument::LoadDocument(const std::string& document) {
  return std::get<bool>(InvokeHelper(37, fw::DispatchType::Bool, {document}));
}

bool CZarveskDocument::LoadDataFile(std::int32_t mode, const std::string& file) {
  return std::get<bool>(InvokeHelper(38, fw::DispatchType::Bool, {mode, file}));
}

void CZarveskDocument::PlayVideo(std::int16_t play) {
  InvokeHelper(36, fw::DispatchType::Empty, {play});
}

std::string DispatchExceptionText(const fw::DispatchException& e) {
  std::string text;
  if (!e.m_strSource.empty()) text = e.m_strSource + " - ";
  text += e.m_strDescription.empty() ? std::string("unknown error") : e.m_strDescription;
  return text;
}
