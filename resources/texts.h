#pragma once
// Every text the program shows, in one place, exactly as the user sees it (UTF-8).
// "\n" is a line break inside a message.

namespace sorvane::texts {

// Message box captions.
inline constexpr const char* kCaptionError = "Error";
inline constexpr const char* kCaptionOk = "OK";

// Dialog and about box.
inline constexpr const char* kDialogTitle = "Sorvane５";
inline constexpr const char* kAboutTitle = "Sorvaneのバージョン情報";
inline constexpr const char* kAboutVersion = "Sorvane５ Version 1.2";
inline constexpr const char* kAboutNotice = "(C) 2026 Sorvane５ developers";
inline constexpr const char* kAboutItem = "Sorvane５ のﾊﾞｰｼﾞｮﾝ情報(&A)...";
inline constexpr const char* kLabelFileName = "ファイル名";
inline constexpr const char* kLabelPassword = "パスワード　：";
inline constexpr const char* kButtonSelectFile = "ファイル選択";
inline constexpr const char* kButtonSelectFolder = "フォルダ選択";
inline constexpr const char* kButtonEncrypt = "暗号化";
inline constexpr const char* kButtonDecrypt = "復号化";
inline constexpr const char* kButtonOpen = "開く";
inline constexpr const char* kButtonOk = "OK";
inline constexpr const char* kButtonYes = "はい(&Y)";
inline constexpr const char* kButtonNo = "いいえ(&N)";

// Version resource of the Windows program (the file's properties).
inline constexpr const char* kVersionCompany = "Sorvane５ developers";
inline constexpr const char* kVersionDescription = "ファイル・フォルダの暗号化";
inline constexpr const char* kVersionComments = "絶対解読できません。";
inline constexpr const char* kVersionInternalName = "Sorvane5";
inline constexpr const char* kVersionOriginalFilename = "Sorvane５.EXE";

// Pickers.
inline constexpr const char* kFilterAllFiles = "全てのファイル(*.*)";
inline constexpr const char* kBrowseFolderTitle = "暗号化・復号化を行うフォルダを選択して下さい。";

// Input validation.
inline constexpr const char* kEnterFileName = "ファイル名を入力して下さい。";
inline constexpr const char* kEnterPassword8 = "８文字のパスワードを入力して下さい。";
// "%1" stands for the limit in characters (bytes of the narrow text).
inline constexpr const char* kTooLongFormat = "%1 文字以内で入力してください。";

// Single-file decryption.
inline constexpr const char* kWrongPassword = "パスワードが違います。";

// Command results.
inline constexpr const char* kEncryptDone = "暗号化完了しました。";
inline constexpr const char* kEncryptFailed = "暗号化に失敗しました。";
inline constexpr const char* kEncryptInUse =
    "暗号化に失敗しました。\n指定したファイルは他のプロセスが使用しています。";
inline constexpr const char* kEncryptNoFile = "暗号化に失敗しました。\nファイルが存在しません。";
inline constexpr const char* kDecryptDone = "復号化完了しました。";
inline constexpr const char* kDecryptFailed = "復号化に失敗しました。";
inline constexpr const char* kDecryptInUse =
    "復号化に失敗しました。\n指定したファイルは他のプロセスが使用しています。";
inline constexpr const char* kDecryptNoFile = "復号化に失敗しました。\nファイルが存在しません。";
// printf format: decrypted count, then failures.
inline constexpr const char* kDecryptSummaryFormat =
    "%d 個のファイルを復号化しました。\n%d 個のファイルは復号化できませんでした。";

// Why an encryption refuses a folder before anything is written: the second line of the
// error box whose first line names the file.
inline constexpr const char* kReasonHardLinked =
    "別の名前がこのファイルにリンクしているため、書き換えられません。";
inline constexpr const char* kReasonOwnerNotKept =
    "所有者とグループを保てないため、書き換えられません。";
inline constexpr const char* kReasonNameTooLong = "名前が長すぎるため、作業ファイルを作れません。";
inline constexpr const char* kReasonWorkFileLeft =
    "中断された処理の作業ファイルが残っています。元のファイルを確かめてから削除して下さい。";
inline constexpr const char* kReasonFolderNotWritable =
    "フォルダに書き込めないため、置き換えられません。";
inline constexpr const char* kReasonPinned =
    "変更不可または追記のみの属性があるため、置き換えられません。";

// Close guard questions.
inline constexpr const char* kFileNotProtected =
    "選択されたファイルは指定されたパスワードで暗号化されていません。大丈夫ですか？";
inline constexpr const char* kFolderNotProtected =
    "選択されたフォルダは指定されたパスワードで暗号化されていません。大丈夫ですか？";

// Command-line tool (sorvane5-cli). "%s" stands for one value inserted as it is.
inline constexpr const char* kCliVersion = "sorvane5-cli 1.2";
inline constexpr const char* kCliHelpHint = "詳しくは sorvane5-cli --help を参照して下さい。";
inline constexpr const char* kCliNoCommand = "コマンドを指定して下さい。";
inline constexpr const char* kCliUnknownCommand = "不明なコマンドです: %s";
inline constexpr const char* kCliUnknownOption = "不明なオプションです: %s";
inline constexpr const char* kCliNoPath = "対象のファイルまたはフォルダを指定して下さい。";
inline constexpr const char* kCliExtraArgument = "余分な引数があります: %s";
inline constexpr const char* kCliOptionTwice = "オプションが二度指定されています: %s";
inline constexpr const char* kCliOptionNeedsFile = "%s にはファイル名を指定して下さい。";
inline constexpr const char* kCliNoPasswordArgument =
    "パスワードは引数では指定できません。--password-file を使うか、標準入力から入力して下さい。";
inline constexpr const char* kCliPasswordFileUnreadable = "パスワードファイルを読み込めません: %s";
inline constexpr const char* kCliPasswordPrompt = "パスワード: ";
inline constexpr const char* kCliPasswordPromptAgain = "パスワード（確認）: ";
inline constexpr const char* kCliPasswordMismatch = "パスワードが一致しません。";
inline constexpr const char* kCliPasswordUnreadable = "パスワードを読み込めません。";
inline constexpr const char* kCliCheckProtected = "指定されたパスワードで暗号化されています。";
inline constexpr const char* kCliCheckFileNotProtected =
    "選択されたファイルは指定されたパスワードで暗号化されていません。";
inline constexpr const char* kCliCheckFolderNotProtected =
    "選択されたフォルダは指定されたパスワードで暗号化されていません。";
inline constexpr const char* kCliCheckInUse =
    "指定したファイルは他のプロセスが使用しているため、判定できません。";
inline constexpr const char* kCliCheckNothing = "判定できるファイルがありません。";
// A failed file or folder on the command line: "path: reason: the system's text", or
// "path: reason" where no system call failed.
inline constexpr const char* kReasonSystem = "処理できませんでした";
inline constexpr const char* kReasonWrongPassword = "パスワードが違います";
// clang-format off
inline constexpr const char* kReasonWorkFileExists =
    "作業ファイルが既にあります（中断された処理の残りです。元のファイルを確かめてから削除して下さい）";
// clang-format on
inline constexpr const char* kReasonPathTooLong = "パスが長すぎます";
inline constexpr const char* kReasonNoAccess = "読み書きの権限がありません";
inline constexpr const char* kReasonCannotOpen = "開けません";
inline constexpr const char* kReasonCannotRead = "読み込めません";
inline constexpr const char* kReasonCannotWrite = "作業ファイルに書き込めません";
inline constexpr const char* kReasonCannotReplace =
    "作業ファイルを元のファイルと置き換えられません";
inline constexpr const char* kReasonOtherNames =
    "別の名前（ハードリンク）があるため書き換えられません";
inline constexpr const char* kReasonOwnerCannotBeKept =
    "所有者とグループを保てないため書き換えられません";
inline constexpr const char* kReasonFolderUnlistable = "フォルダの中を一覧できません";
inline constexpr const char* kReasonChangedMeanwhile =
    "処理中に他のプログラムが開いたか変更しました（元のファイルはその内容のままです）";
// The part of --help that explains the failure lines; the reasons follow it, one a line.
inline constexpr const char* kCliHelpFailures =
    "\n"
    "失敗の表示:\n"
    "  失敗したファイルやフォルダは、結果のメッセージより前に、標準エラーに１行ずつ\n"
    "  「パス: 理由: システムのメッセージ」の形で表示します（システムのメッセージが\n"
    "  ないときは「パス: 理由」）。理由は次のいずれかです:\n";
inline constexpr const char* kCliCheckCannotJudge =
    "開けないファイルか一覧できないフォルダがあるため判定できません（理由は上の通りです）。";

inline constexpr const char* kCliHelp =
    "使い方: sorvane5-cli [オプション] コマンド パス\n"
    "\n"
    "ファイル、またはフォルダの中の全てのファイルを、その場で暗号化・復号化します。\n"
    "パスワードは８文字（シフトJISで８バイト、全角文字は２文字分）です。\n"
    "パスワードは引数では指定できません。\n"
    "\n"
    "コマンド:\n"
    "  encrypt パス  暗号化します。\n"
    "  decrypt パス  復号化します。\n"
    "  check パス    指定されたパスワードで暗号化されているかを調べます（何も変更しません）。\n"
    "\n"
    "オプション:\n"
    "  --password-file ファイル  パスワードをファイルの１行目から読み込みます。\n"
    "  --quiet                   成功のメッセージを表示しません。\n"
    "  --help                    この説明を表示します。\n"
    "  --version                 バージョンを表示します。\n"
    "\n"
    "--password-file がないとき、標準入力が端末ならパスワードを表示せずに尋ねます\n"
    "（encrypt では確認のため２回）。端末でなければ標準入力の１行目を読み込みます。\n"
    "\n"
    "終了コード:\n"
    "  0  完了しました（check: 指定されたパスワードで暗号化されています）。\n"
    "  1  失敗しました（check: 指定されたパスワードで暗号化されていません）。\n"
    "  2  使い方の誤り、または８バイトでないパスワード。\n"
    "  3  判定できるファイルがありません（check のみ）。\n";

}  // namespace sorvane::texts
