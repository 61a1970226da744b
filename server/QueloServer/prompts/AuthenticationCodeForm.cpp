#include "AuthenticationCodeForm.h"

#include "PairingFormParts.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVariant>

AuthenticationCodeForm::AuthenticationCodeForm()
{
    PairingFormParts::setUpWindow(this);
    QBoxLayout* rows = PairingFormParts::addHeader(
        this, QStyle::SP_MessageBoxInformation, QStringLiteral("Please enter the following authentication code on "));
    auto* code = new QLabel(this);
    code->setProperty("tag", 1026);
    code->setTextFormat(Qt::PlainText);
    code->setAlignment(Qt::AlignCenter);
    QFont bold = code->font();
    bold.setBold(true);
    code->setFont(bold);
    rows->addWidget(code);
}

void AuthenticationCodeForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
