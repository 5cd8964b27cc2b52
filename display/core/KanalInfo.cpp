#include "KanalInfo.h"

#include "KXDLL.h"
#include "TextUtil.h"

CKanalInfoArray g_KanalListe;
int g_nLinkChannels = 0;
std::string g_strXUnit;

namespace {

// The link gives null for a channel outside its table.
std::string LinkText(const char* text) { return text ? std::string(text) : std::string(); }

bool SameChannel(const CKanalInfo& a, const CKanalInfo& b) {
  return a.GetMnr() == b.GetMnr() && a.GetPChan() == b.GetPChan() &&
         a.GetBitMask() == b.GetBitMask();
}

}  // namespace

CKanalInfoArray ReadKanalListeFromLink(int* linkChannels) {
  CKanalInfoArray list;
  const int count = KX_GetNrOfChan();
  if (linkChannels) *linkChannels = count;
  for (int i = 0; i < count; ++i) {
    CKanalInfo entry;
    entry.SetPChan(KX_GetChanPChan(i));
    entry.SetMnr(LinkText(KX_GetChanMstnr(i)));
    entry.SetName(LinkText(KX_GetChanName(i)));
    entry.SetUnit(LinkText(KX_GetChanUnit(i)));
    entry.SetClkRate(KX_GetChanClkrate(i));
    double r1 = -10.0, r2 = 10.0, r3 = 0.0, r4 = 0.0;
    KX_GetChanRange(i, r1, r2, r3, r4);
    entry.SetRange(r1, r2);
    entry.SetBitMask(0);
    entry.SetLinkChan(i);
    const unsigned mask = static_cast<unsigned>(KX_GetDigMsk(i));
    if (mask == 0) {
      entry.SetListIndex(list.GetSize());
      list.Add(entry);
      continue;
    }
    for (int b = 0; b < 32; ++b) {
      if (!(mask & (1u << b))) continue;
      CKanalInfo bit = entry;
      bit.SetBitMask(static_cast<int>(1u << b));
      bit.SetName(FormatC("Bit %d", b));
      bit.SetListIndex(list.GetSize());
      list.Add(bit);
    }
  }
  return list;
}

bool MergeKanalListe(CKanalInfoArray& list, const CKanalInfoArray& fresh) {
  if (list.GetSize() == fresh.GetSize()) {
    // Find a partner for every new entry first and change nothing until all have one, so
    // that a failed match never leaves the list half updated. Each old entry is taken once:
    // the bits of one digital channel share Mnr and PChan and differ only by their mask.
    const int n = fresh.GetSize();
    std::vector<int> partner(static_cast<std::size_t>(n), -1);
    std::vector<bool> taken(static_cast<std::size_t>(n), false);
    bool all = true;
    for (int i = 0; i < n && all; ++i) {
      for (int j = 0; j < n; ++j) {
        if (!taken[static_cast<std::size_t>(j)] && SameChannel(list[j], fresh[i])) {
          taken[static_cast<std::size_t>(j)] = true;
          partner[static_cast<std::size_t>(i)] = j;
          break;
        }
      }
      all = partner[static_cast<std::size_t>(i)] >= 0;
    }
    if (all) {
      for (int i = 0; i < n; ++i) {
        CKanalInfo& old = list[partner[static_cast<std::size_t>(i)]];
        old.SetRange(fresh[i].GetRangeMin(), fresh[i].GetRangeMax());
        old.SetName(fresh[i].GetName());
        old.SetUnit(fresh[i].GetUnit());
        // The recorder may have published the channels in another order: the entry keeps
        // its place for the windows, but its values now come from the new link channel.
        old.SetLinkChan(fresh[i].GetLinkChan());
      }
      return false;
    }
  }
  list.RemoveAll();
  for (const CKanalInfo& entry : fresh) list.Add(entry);
  for (int i = 0; i < list.GetSize(); ++i) list[i].SetListIndex(i);
  return true;
}

bool BuildKanalListe(bool keep) {
  bool emptied = false;
  if (!keep) {
    // Windows must not keep indices into a list that was emptied, even when the link has
    // no channels to refill it with.
    emptied = !g_KanalListe.IsEmpty();
    g_KanalListe.RemoveAll();
  }
  const CKanalInfoArray fresh = ReadKanalListeFromLink(&g_nLinkChannels);
  g_strXUnit = LinkText(KX_GetXUnit());
  const bool replaced = MergeKanalListe(g_KanalListe, fresh);
  return replaced || emptied;
}
