/*
 * Implements the match list. RecipientMatchModel exposes a run of a shared entry list as rows
 * without copying it, and CACListWnd shows those rows in a frameless top-level list right under
 * the box. ShowMatches resets the model, places and shows the window, and watches the box's
 * top-level window, so a move or hide of that window hides the list; the application losing
 * activation hides it too. The box drives the list through MoveSelection and HideList, and gets a
 * clicked entry back through EntryPicked.
 */
#include "toolbar/ac_list_wnd.h"

#include <QApplication>
#include <QEvent>
#include <QScrollBar>
#include <climits>
#include <QTimer>
#include <algorithm>

void RecipientMatchModel::Show(std::shared_ptr<const RecipientEntries> entries, RecipientEntries::Range range) {
    beginResetModel();
    m_entries = std::move(entries);
    // Without entries the range is emptied, so rowCount answers 0.
    m_range = m_entries ? range : RecipientEntries::Range{};
    endResetModel();
}

int RecipientMatchModel::rowCount(const QModelIndex& parent) const {
    // A flat list, so a valid parent has no children. A range longer than INT_MAX is capped,
    // because Qt counts rows in ints.
    return parent.isValid() ? 0 : static_cast<int>(std::min<std::size_t>(m_range.Size(), INT_MAX));
}

QVariant RecipientMatchModel::data(const QModelIndex& index, int role) const {
    // Only text roles answer; any other role gets an empty QVariant.
    const bool textRole = role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::AccessibleTextRole;
    if (!index.isValid() || index.row() >= rowCount() || !textRole) {
        return {};
    }
    return Entry(index.row());
}

QString RecipientMatchModel::Entry(int row) const {
    if (!m_entries || row < 0 || row >= rowCount()) {
        return {};
    }
    // Rows count from the range's start: with a range starting at 40, row 2 reads entry 42.
    return QString::fromStdU16String(m_entries->At(m_range.first + static_cast<std::size_t>(row)));
}

CACListWnd::CACListWnd(QWidget* box)
    : QListView(nullptr), m_box(box) {
    setObjectName(QStringLiteral("matchList"));
    // Together with WA_ShowWithoutActivating, these flags let the list float above other windows
    // while the keyboard stays in the box.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::Box);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(true);  // rows of one height: no pass over every row to lay them out
    setModel(&m_model);
    if (box != nullptr) {
        setAccessibleName(box->accessibleName());
        setFont(box->font());
    }
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        setCurrentIndex(index);
        emit EntryPicked(m_model.Entry(index.row()));
        // The hide waits kHideAfterClickMs so the clicked row stays visible for a moment; the
        // timer is bound to this list, so it is dropped if the list is destroyed first.
        QTimer::singleShot(kHideAfterClickMs, this, &CACListWnd::HideList);
    });
    // The list belongs to the box's place on the screen: it goes when the application
    // loses the activation.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive) {
            HideList();
        }
    });
}

CACListWnd::~CACListWnd() = default;

void CACListWnd::ShowMatches(std::shared_ptr<const RecipientEntries> entries, RecipientEntries::Range range) {
    // A missing or hidden box, no entries or an empty range hide the list instead of showing it.
    if (!entries || range.Empty() || m_box == nullptr || !m_box->isVisible()) {
        HideList();
        return;
    }
    m_model.Show(std::move(entries), range);
    clearSelection();
    // No row starts out current, so the first Down selects row 0 and the first Up selects the last
    // row.
    setCurrentIndex(QModelIndex());
    PlaceUnderBox();
    scrollToTop();
    if (!isVisible()) {
        show();  // top-most by its window flags
    }
    // A move of the window the box sits in leaves the list behind: hide it then.
    QWidget* window = m_box->window();
    // The filter follows the box into another top-level window; the old window is released first,
    // so its moves no longer hide the list.
    if (window != m_watchedWindow) {
        if (m_watchedWindow) {
            m_watchedWindow->removeEventFilter(this);
        }
        m_watchedWindow = window;
        window->installEventFilter(this);
    }
}

void CACListWnd::PlaceUnderBox() {
    const int rows = std::min(m_model.rowCount(), kVisibleRows);
    // A row is at least one font line high, in case the first row's hint is smaller. For example,
    // 20 matches at 18 px with a 1 px frame give 8 rows, a height of 8*18+2 = 146 px and a scroll
    // bar.
    const int rowHeight = std::max(sizeHintForRow(0), fontMetrics().height());
    const int height = rows * rowHeight + 2 * frameWidth();
    setVerticalScrollBarPolicy(m_model.rowCount() > kVisibleRows ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setGeometry(QRect(m_box->mapToGlobal(QPoint(0, m_box->height())), QSize(m_box->width(), height)));
}

void CACListWnd::HideList() {
    if (isVisible()) {
        hide();
    }
}

QString CACListWnd::MoveSelection(int step) {
    const int count = m_model.rowCount();
    if (count == 0) {
        return {};
    }
    const int current = currentIndex().isValid() ? currentIndex().row() : -1;
    // Otherwise the step is clamped at both ends, so Down on the last row stays on it.
    int next = current < 0 ? (step > 0 ? 0 : count - 1) : current + step;
    next = std::clamp(next, 0, count - 1);
    const QModelIndex index = m_model.index(next);
    setCurrentIndex(index);
    scrollTo(index);
    return m_model.Entry(next);
}

QString CACListWnd::SelectedEntry() const {
    return currentIndex().isValid() ? m_model.Entry(currentIndex().row()) : QString();
}

bool CACListWnd::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_watchedWindow && (event->type() == QEvent::Move || event->type() == QEvent::Hide)) {
        HideList();
    }
    // The list only observes; whether the event goes on is left to the base filter.
    return QListView::eventFilter(watched, event);
}
