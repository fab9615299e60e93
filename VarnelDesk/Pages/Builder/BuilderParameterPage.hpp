#pragma once

#include "Pages/Builder/State/GuidedBuilderState.hpp"

#include <QPointer>
#include <QWidget>

class MenuBrowser;
class ProductLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QToolButton;
class QVBoxLayout;
class RecorderButton;
class SegmentedControl;

// The parameter page of the chosen action: the recorder, the menu finder and browser, the file and presentation
// choosers, the web address, the Apple Shortcut name, the Spotify and Keynote inputs, or one field per scripting
// command parameter. It is rebuilt when the choice or the application changes and otherwise only updated, so a
// field being typed in keeps its cursor. Everything it edits lives in the builder's state.
class BuilderParameterPage : public QWidget {
    Q_OBJECT

public:
    BuilderParameterPage(GuidedBuilderState& state, QWidget* parent = nullptr);

    void refresh();

private:
    void rebuild();
    void buildKeyboard();
    void buildMenu();
    void buildFile();
    void buildWeb();
    void buildShortcut();
    void buildBuiltIn(Action action);
    void buildNative();
    void addAccessNotice();
    void addChooserRow(const QString& title, const QString& name, bool presentation);
    void chooseFile(bool presentation);
    QString pageKey() const;

    GuidedBuilderState& m_state;
    QVBoxLayout* m_layout;
    QString m_key;
    bool m_noticeShown = false;

    // The controls of the page now shown; null when the page has none of that kind.
    QPointer<QWidget> m_notice;
    QPointer<ProductLabel> m_noticeText;
    QPointer<QPushButton> m_allowAccess;
    QPointer<RecorderButton> m_recorder;
    QPointer<QPushButton> m_findMenus;
    QPointer<QProgressBar> m_menuBusy;
    QPointer<MenuBrowser> m_menuBrowser;
    // Find Menu Items was pressed: once the reading ends, the focus goes to its items (or back to the button).
    bool m_focusMenusWhenRead = false;
    QPointer<ProductLabel> m_menuPath;
    QPointer<ProductLabel> m_fileName;
    QPointer<QLineEdit> m_website;
    QPointer<ProductLabel> m_websiteHint;
    QPointer<QLineEdit> m_shortcutName;
    QPointer<QPushButton> m_chooseShortcut;
    QPointer<QProgressBar> m_shortcutBusy;
    QPointer<QLineEdit> m_spotifyContent;
    QPointer<QSlider> m_fadeSlider;
    QPointer<QLineEdit> m_fadeField;
    QPointer<SegmentedControl> m_slideSource;
    QPointer<QLineEdit> m_slide;
    QPointer<ProductLabel> m_slideLabel;
    QPointer<ProductLabel> m_slideHint;
    QPointer<QWidget> m_previewSection;
    QPointer<ProductLabel> m_preview;
    QList<QPointer<QWidget>> m_parameterRows;
};
