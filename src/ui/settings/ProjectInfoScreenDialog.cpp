#include "ui/settings/ProjectInfoScreenDialog.h"

#include "ui_ProjectInfoScreenDialog.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>

#include <algorithm>
#include <vector>

namespace {

// Wide enough for a line of notes to read as one.
constexpr int kCardWidthInCharacters = 40;

// A document that loads nothing, whoever lays it out.
class InertDocument : public QTextDocument
{
protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

} // namespace

ProjectInfoScreenDialog::ProjectInfoScreenDialog(QWidget* parent, const Project::Info& info)
    : QDialog(parent)
    , ui(new Ui::ProjectInfoScreenDialog)
{
    ui->setupUi(this);

    ui->titleLabel->setText(info.title());
    ui->gameLabel->setText(info.game());
    ui->authorLabel->setText(QStringLiteral("by %1").arg(info.author()));
    // An invalid date has the year 0.
    ui->yearLabel->setText(QString::number(info.releaseDate().year()));
    ui->notesLabel->setText(notesToRichText(info.notes()));

    ui->gameLabel->setVisible(!info.game().isEmpty());
    ui->line->setVisible(!info.notes().isEmpty());
    ui->notesLabel->setVisible(!info.notes().isEmpty());
    ui->notesScrollArea->setVisible(!info.notes().isEmpty());
}

QSize ProjectInfoScreenDialog::sizeHint() const
{
    // A scroll area asks for a fixed size whatever it holds: the card asks for room for all of the
    // notes at its width, and whoever places it may give less, to be scrolled.
    QSize hint = QDialog::sizeHint();
    if (ui->notesScrollArea->isHidden())
        return hint;
    hint.setWidth(std::max(hint.width(), fontMetrics().averageCharWidth() * kCardWidthInCharacters));
    const QMargins margins = layout()->contentsMargins();
    const int notesWidth = hint.width() - margins.left() - margins.right();
    const int notesHeight = ui->notesLabel->heightForWidth(notesWidth);
    hint.setHeight(hint.height() - ui->notesScrollArea->sizeHint().height() + std::max(0, notesHeight));
    return hint;
}

ProjectInfoScreenDialog::~ProjectInfoScreenDialog()
{
    delete ui;
}

QString ProjectInfoScreenDialog::notesToRichText(const QString& markdown)
{
    InertDocument document;
    document.setMarkdown(markdown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub
                                                                   | QTextDocument::MarkdownNoHTML));

    // Replace every image by its alternative text, from the back so positions stay valid.
    struct Image {
        int position;
        int length;
        QString text;
    };
    std::vector<Image> images;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && fragment.charFormat().isImageFormat()) {
                const QTextImageFormat image = fragment.charFormat().toImageFormat();
                const QString alt = image.property(QTextFormat::ImageAltText).toString();
                images.push_back({fragment.position(), fragment.length(), alt});
            }
        }
    }
    for (auto it = images.rbegin(); it != images.rend(); ++it) {
        QTextCursor cursor(&document);
        cursor.setPosition(it->position);
        cursor.setPosition(it->position + it->length, QTextCursor::KeepAnchor);
        cursor.insertText(it->text, QTextCharFormat());
    }
    return document.toHtml();
}
