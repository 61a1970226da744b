#include "AuthenticationAllowDenyForm.h"

#include "PairingFormParts.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QVariant>

AuthenticationAllowDenyForm::AuthenticationAllowDenyForm()
{
    PairingFormParts::setUpWindow(this);
    QBoxLayout* rows = PairingFormParts::addHeader(this, QStyle::SP_MessageBoxQuestion,
        QStringLiteral("Please choose to allow or deny the connection request from "));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    rows->addLayout(buttons);

    denyButton = addButton(QStringLiteral("Deny"), 1023);
    QPushButton* allowAlways = addButton(QStringLiteral("Allow Always"), 1022);
    QPushButton* allow = addButton(QStringLiteral("Allow"), 1021);
    buttons->addWidget(denyButton);
    buttons->addWidget(allowAlways);
    // No default button: a Return typed into another window just as the
    // prompt appears must not let a tablet in.
    buttons->addWidget(allow);
}

QPushButton* AuthenticationAllowDenyForm::addButton(const QString& title, int tag)
{
    auto* button = new QPushButton(title, this);
    button->setProperty("tag", tag);
    return button;
}

void AuthenticationAllowDenyForm::closeEvent(QCloseEvent* event)
{
    // A prompt dismissed without an answer must not leave the tablet waiting.
    if (isVisible())
        denyButton->click();
    event->accept();
}

void AuthenticationAllowDenyForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
