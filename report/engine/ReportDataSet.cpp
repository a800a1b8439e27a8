/*
 * Keeps the process-wide list of live bridges and a counter that moves with each arrival and
 * departure, which lets a cache notice that its pointers may be stale.
 */
#include "Report.h"

#include <algorithm>
#include <vector>

namespace {

// Bridges live on the GUI thread, as the tables they expose.
std::vector<TReportDataSet*>& Registry()
{
    static std::vector<TReportDataSet*> list;
    return list;
}

quint64 registryGeneration = 0;

} // namespace

TReportDataSet::TReportDataSet()
{
    Registry().push_back(this);
    ++registryGeneration;
}

TReportDataSet::~TReportDataSet()
{
    auto& list = Registry();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    ++registryGeneration;
}

quint64 TReportDataSet::Generation()
{
    return registryGeneration;
}

TReportDataSet* TReportDataSet::Find(const QString& userName)
{
    // Otherwise an empty name would match a bridge whose UserName is not set.
    if (userName.isEmpty())
        return nullptr;
    for (auto* ds : Registry())
        if (ds->UserName.compare(userName, Qt::CaseInsensitive) == 0)
            return ds;
    return nullptr;
}
