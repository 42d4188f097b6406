#pragma once

#include <QPointer>

#include <algorithm>
#include <memory>
#include <vector>

namespace fendral::app {

// The copies of one tool page that a binder keeps in step (a step's page and its twin on
// another page): guarded, in the given order, without nulls or repeats.
template <typename Page> using PageCopies = std::vector<QPointer<Page>>;

template <typename Page> PageCopies<Page> distinctPageCopies(const std::vector<Page*>& pages)
{
    PageCopies<Page> copies;
    for (Page* page : pages) {
        if (page && std::find(copies.begin(), copies.end(), page) == copies.end())
            copies.emplace_back(page);
    }
    return copies;
}

// A bus handler that calls show(page, event) on every copy still alive, in list order.
template <typename Page, typename Show> auto onEveryPageCopy(std::shared_ptr<const PageCopies<Page>> copies, Show show)
{
    return [copies = std::move(copies), show](auto& event) {
        for (const QPointer<Page>& page : *copies) {
            if (page)
                show(page.data(), event);
        }
    };
}

} // namespace fendral::app
