#include "dialogs/help_dialog.h"

#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "config/text_table.h"
#include "dialogs/settings_dialog.h"
#include "platform/trace/trace.h"

namespace {

// 528 × 225 dialog units at the usual dialog font: about 792 × 366 pixels.
constexpr QSize kDefaultSize(792, 366);

}  // namespace

CHelpDiag::CHelpDiag(TextTable& texts, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("helpDialog"));
    setWindowTitle(QString::fromStdU16String(texts.Get(u"helpForm.window.title")));
    setWindowIcon(ToolbarWindowIcon());
    setSizeGripEnabled(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    resize(kDefaultSize);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);  // the page fills the client area, no border
    m_view = new QWebEngineView(this);
    m_view->setObjectName(QStringLiteral("helpPage"));
    m_view->setAccessibleName(windowTitle());
    layout->addWidget(m_view);

    // Never accept a certificate the engine has doubts about: the help page is as much
    // the operator's as the service is.
    connect(m_view->page(), &QWebEnginePage::certificateError, this, [](QWebEngineCertificateError error) {
        platform::trace::Line("help dialog: certificate refused for " + error.url().toString().toStdString() + ": " +
                              error.description().toStdString());
        error.rejectCertificate();
    });

    m_address = HelpAddressOf(QString::fromStdU16String(texts.Get(u"Toolbar.help.url")));
    m_view->setUrl(m_address);
}

QUrl CHelpDiag::HelpAddressOf(const QString& setting) {
    const QUrl address(setting.trimmed(), QUrl::StrictMode);
    if (setting.trimmed().isEmpty() || !address.isValid() || address.isRelative()) {
        return QUrl(QStringLiteral("about:blank"));
    }
    return address;
}
