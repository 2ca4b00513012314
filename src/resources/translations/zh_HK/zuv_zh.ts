<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_HK">
<context>
    <name>CustomMessageBox</name>
    <message>
        <source>OK</source>
        <translation>確定</translation>
    </message>
    <message>
        <source>Get it</source>
        <translation>我知道了</translation>
    </message>
</context>
<context>
    <name>TitleBarWidget</name>
    <message>
        <source>Sticky on top</source>
        <comment>置顶</comment>
        <translation>置頂</translation>
    </message>
    <message>
        <source>Unsticky</source>
        <comment>取消置顶</comment>
        <translation>取消置頂</translation>
    </message>
    <message>
        <source>Mini window</source>
        <comment>迷你窗</comment>
        <translation>迷你窗</translation>
    </message>
    <message>
        <source>Minimize</source>
        <comment>最小化</comment>
        <translation>最小化</translation>
    </message>
    <message>
        <source>Maximize</source>
        <comment>最大化</comment>
        <translation>最大化</translation>
    </message>
    <message>
        <source>Restore</source>
        <comment>还原</comment>
        <translation>還原</translation>
    </message>
    <message>
        <source>Close</source>
        <comment>关闭</comment>
        <translation>關閉</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Mon.</source>
        <translation>週一</translation>
    </message>
    <message>
        <source>Tue.</source>
        <translation>週二</translation>
    </message>
    <message>
        <source>Wed.</source>
        <translation>週三</translation>
    </message>
    <message>
        <source>Thurs.</source>
        <translation>週四</translation>
    </message>
    <message>
        <source>Fri.</source>
        <translation>週五</translation>
    </message>
    <message>
        <source>Sat.</source>
        <translation>週六</translation>
    </message>
    <message>
        <source>Sun.</source>
        <translation>週日</translation>
    </message>
    <message>
        <source>Month</source>
        <translation>月</translation>
    </message>
    <message>
        <source> </source>
        <translation>日</translation>
    </message>
    <message>
        <source>Invite you to join Lumora meeting
Meeting subject: %1 
Meeting time: %2 
Tap the URL to join the meeting: %3 </source>
        <translation>邀請你參加Lumora會議
會議主題：%1
會議時間：%2
點擊連結參會：%3</translation>
    </message>
    <message>
        <source>Transfer host</source>
        <translation>轉讓主持人</translation>
    </message>
    <message>
        <source>Transfer host</source>
        <comment>title</comment>
        <translation>轉讓主持人</translation>
    </message>
</context>
<context>
    <name>zuv::MainController</name>
    <message>
        <source>%1 is being share</source>
        <translation>%1 正在演示</translation>
    </message>
    <message>
        <source>%1 is being share</source>
        <comment>shareMyDoc - is sharing Doc</comment>
        <translation>%1 正在演示文件</translation>
    </message>
    <message>
        <source>%1-%2 is being share</source>
        <translation>%1-%2 正在演示</translation>
    </message>
    <message>
        <source>%1-%2 is being share</source>
        <comment>shareMyDoc - is sharing screen</comment>
        <translation>%1-%2 正在演示螢幕</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvVoipMeetingMainWindow</name>
    <message>
        <source>Quit meeting</source>
        <translation>退出會議</translation>
    </message>
    <message>
        <source>Quit meeting</source>
        <comment>mainwindow - 参与 - 退出</comment>
        <translation>退出</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvVoipDocumentLayout</name>
    <message>
        <source>Stop Sharing</source>
        <translation>停止演示</translation>
    </message>
</context>
<context>
    <name>MiniShareScreen</name>
    <message>
        <source>Sharing screen</source>
        <translation>螢幕演示</translation>
    </message>
    <message>
        <source>MiniShareScreen</source>
        <translation></translation>
    </message>
</context>
<context>
    <name>UnstartMemberItem</name>
    <message>
        <source>member-name</source>
        <translation></translation>
    </message>
    <message>
        <source>Name</source>
        <translation></translation>
    </message>
</context>
</TS>
