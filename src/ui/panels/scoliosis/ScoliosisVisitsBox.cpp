// The follow-up box at the end of the analysis page: the check-ups of the open case in a
// table and a trend chart, saving the current measurements as a visit, overlaying one visit
// on the scan and deleting visits. The handler keeps the visit folders; its answer arrives
// through setVisitState.
#include "core/i18n/Lang.h"
#include "ui/panels/scoliosis/PanelControls.h"
#include "ui/panels/scoliosis/ScoliosisClinicalPanel.h"
#include "ui/panels/scoliosis/VisitTrendWidget.h"

#include <QDateTime>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTime>
#include <QVBoxLayout>

namespace fendral::scoliosis::ui {

namespace Lang = core::Lang;

// Builds the box with an empty table and requests nothing itself; rows arrive later through
// setVisitState. Compare and delete start disabled because no row is selected yet.
QGroupBox* ScoliosisClinicalPanel::createVisitsBox(QWidget* parent)
{
    auto& ui = visitUi_;
    auto* box = setTutorialId(new QGroupBox(Lang::s("scg_visit_box"), parent), "tutorial.scoliosis.visitBox");
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(makeHint(Lang::s("scg_visit_hint"), box));

    auto* keyRow = new QHBoxLayout;
    keyRow->addWidget(new QLabel(Lang::s("scg_visit_key"), box));
    ui.key = setTutorialId(new QLineEdit(visitKey_, box), "tutorial.scoliosis.visitKey");
    ui.key->setPlaceholderText(Lang::s("scg_visit_key_placeholder"));
    keyRow->addWidget(ui.key, 1);
    layout->addLayout(keyRow);
    // editingFinished comes on Enter or when the field loses focus, so the list is requested once
    // per entry and not for every keystroke.
    connect(ui.key, &QLineEdit::editingFinished, this, [this] {
        visitKey_ = visitKey();
        emit visitListRequested(visitKey_);
    });

    auto* noteRow = new QHBoxLayout;
    ui.note = new QLineEdit(box);
    ui.note->setPlaceholderText(Lang::s("scg_visit_note_placeholder"));
    noteRow->addWidget(ui.note, 1);
    auto* save = setTutorialId(new QPushButton(Lang::s("scg_visit_save"), box), "tutorial.scoliosis.visitSaveButton");
    save->setCursor(Qt::PointingHandCursor);
    connect(save, &QPushButton::clicked, this, &ScoliosisClinicalPanel::saveVisit);
    noteRow->addWidget(save);
    layout->addLayout(noteRow);

    ui.table = setTutorialId(new QTableWidget(0, 5, box), "tutorial.scoliosis.visitTable");
    // The five headings must stay in the order of the cells array in setVisitState.
    ui.table->setHorizontalHeaderLabels({Lang::s("scg_visit_col_date"), QStringLiteral("MT°"), QStringLiteral("TL°"),
                                         QStringLiteral("ATR°"), Lang::s("scg_visit_col_note")});
    ui.table->verticalHeader()->setVisible(false);
    ui.table->horizontalHeader()->setStretchLastSection(true);
    ui.table->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui.table->setSelectionMode(QAbstractItemView::SingleSelection);
    ui.table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui.table->setMinimumHeight(120);
    layout->addWidget(ui.table);
    ui.trend = new VisitTrendWidget(box);
    layout->addWidget(ui.trend);

    auto* buttons = new QHBoxLayout;
    ui.compare =
        setTutorialId(makeSecondaryButton(Lang::s("scg_visit_compare"), box), "tutorial.scoliosis.visitCompareButton");
    ui.remove = makeSecondaryButton(Lang::s("scg_visit_delete"), box);
    ui.compare->setEnabled(false);
    ui.remove->setEnabled(false);
    buttons->addWidget(ui.compare, 2);
    buttons->addWidget(ui.remove, 1);
    layout->addLayout(buttons);
    connect(ui.compare, &QPushButton::clicked, this, &ScoliosisClinicalPanel::compareVisit);
    connect(ui.remove, &QPushButton::clicked, this, &ScoliosisClinicalPanel::deleteVisit);
    // While an overlay is shown, the compare button is the switch that turns it off and has to
    // stay enabled without a selection. The selection therefore controls it only when compareId_
    // is empty.
    connect(ui.table, &QTableWidget::itemSelectionChanged, this, [this] {
        const bool hasRow = visitUi_.table->currentRow() >= 0;
        visitUi_.remove->setEnabled(hasRow);
        if (compareId_.isEmpty())
            visitUi_.compare->setEnabled(hasRow);
    });
    ui.status = makeStatusLabel(box);
    layout->addWidget(ui.status);
    return box;
}

// Returns the trimmed text of the field, which may be newer than visitKey_. The stored key is the
// fallback while the field does not exist.
QString ScoliosisClinicalPanel::visitKey() const
{
    return visitUi_.key ? visitUi_.key->text().trimmed() : visitKey_;
}

// Switches the box to another case. The old visits and the overlay id are dropped before new ones
// are requested, so nothing of the previous case stays selectable. Unlike setVisitState, it
// replaces the text even while the field has focus.
void ScoliosisClinicalPanel::setVisitKey(const QString& key)
{
    visitKey_ = key.trimmed();
    visits_.clear();
    compareId_.clear();
    {
        const QSignalBlocker block(visitUi_.key);
        visitUi_.key->setText(visitKey_);
    }
    // An empty state clears the table, the chart and the status line and resets both buttons
    // through the usual path.
    setVisitState(visitKey_, {}, {}, {});
    // The list is requested here only while step 2 is current and there is a key to ask for.
    if (currentStep_ == 2 && !visitKey_.isEmpty())
        emit visitListRequested(visitKey_);
}

// Reads the key from the field itself, so a key just typed counts even if editingFinished has not
// run. The note stays in its field until clearVisitNote is called.
void ScoliosisClinicalPanel::saveVisit()
{
    visitKey_ = visitKey();
    emit visitSaveRequested(visitKey_, visitUi_.note->text().trimmed());
}

void ScoliosisClinicalPanel::clearVisitNote()
{
    visitUi_.note->clear();
}

// Works as a toggle. With an overlay active, id stays empty and the empty id asks for it to be
// turned off; otherwise the id of the selected visit is sent.
void ScoliosisClinicalPanel::compareVisit()
{
    QString id;
    if (compareId_.isEmpty()) {
        const int row = visitUi_.table->currentRow();
        // Table rows and visits_ share their index. currentRow() is -1 without a selection, hence
        // the check on both ends.
        if (row >= 0 && row < visits_.size())
            id = visits_[row].id;
    }
    if (compareId_.isEmpty() && id.isEmpty())
        return;
    emit visitCompareRequested(visitKey(), id);
}

void ScoliosisClinicalPanel::deleteVisit()
{
    const int row = visitUi_.table->currentRow();
    // The id is copied before the question opens, because the dialog runs its own event loop and
    // visits_ may be replaced meanwhile.
    const QString id = row >= 0 && row < visits_.size() ? visits_[row].id : QString();
    if (id.isEmpty())
        return;
    // No is the default button, so pressing Enter straight away deletes nothing.
    const auto answer =
        QMessageBox::question(this, Lang::s("scg_visit_delete"), Lang::s("scg_visit_delete_confirm").arg(id),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::Yes)
        emit visitDeleteRequested(visitKey(), id);
}

// Replaces everything the box shows with the given state. Row n of the table corresponds to
// visits_[n], which compareVisit and deleteVisit rely on.
void ScoliosisClinicalPanel::setVisitState(const QString& key, const QVector<VisitSummary>& visits,
                                           const QString& compareId, const QString& message)
{
    auto& ui = visitUi_;
    // A key the user is typing is not overwritten by an answer that arrives meanwhile. Comparing
    // trimmed text also leaves the field alone when it differs by outer spaces.
    if (ui.key->text().trimmed() != key && !ui.key->hasFocus()) {
        const QSignalBlocker block(ui.key);
        ui.key->setText(key);
    }
    visits_ = visits;
    compareId_ = compareId;
    {
        // Keeps the selection handler from running on a half-filled table. The button states are
        // therefore set by hand once the rows are in place.
        const QSignalBlocker block(ui.table);
        ui.table->clearContents();
        ui.table->setRowCount(int(visits.size()));
        const QString dateFormat = Lang::s("ui_date_format") + QStringLiteral(" HH:mm");
        for (int row = 0; row < visits.size(); ++row) {
            const VisitSummary& v = visits[row];
            // A date that does not parse as ISO gives an invalid value, and the first column then
            // shows the visit id instead.
            const QDateTime when = QDateTime::fromString(v.date, Qt::ISODate);
            // Angles are shown with one decimal, and a visit with a radiograph gets an R after the
            // first one: 24.5 becomes "24.5 R".
            const QString cells[5] = {when.isValid() ? when.toString(dateFormat) : v.id,
                                      QString::number(v.mtCobb, 'f', 1) +
                                          (v.radiograph ? QStringLiteral(" R") : QString()),
                                      QString::number(v.tlCobb, 'f', 1), QString::number(v.atr, 'f', 1), v.note};
            for (int c = 0; c < 5; ++c) {
                auto* item = new QTableWidgetItem(cells[c]);
                if (!compareId.isEmpty() && v.id == compareId)
                    item->setBackground(QColor(245, 140, 38, 70));
                ui.table->setItem(row, c, item);
            }
        }
        ui.table->resizeColumnsToContents();
    }
    ui.trend->setVisits(visits);
    ui.compare->setText(Lang::s(compareId.isEmpty() ? "scg_visit_compare" : "scg_visit_compare_off"));
    // Enabled either to switch a running overlay off or to start one from the current row.
    ui.compare->setEnabled(!compareId.isEmpty() || ui.table->currentRow() >= 0);
    ui.remove->setEnabled(ui.table->currentRow() >= 0);
    // The time in front lets two identical messages in a row be told apart. An empty message
    // clears the line.
    ui.status->setText(message.isEmpty() ? QString()
                                         : QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) +
                                               QStringLiteral(" · ") + message);
}

} // namespace fendral::scoliosis::ui
