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
        <source>To start the meeting, the following %1 participants will be called into the meeting</source>
        <translation>開始會議後，將呼叫以下%1位參會人進入會議</translation>
    </message>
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
    <message>
        <source>Incorrect return value</source>
        <translation>返回值錯誤</translation>
    </message>
    <message>
        <source>Meeting disabled</source>
        <translation>會議已停用</translation>
    </message>
    <message>
        <source>Other terminals has answered.</source>
        <translation>其他終端已接聽</translation>
    </message>
    <message>
        <source>Other terminals has hung up.</source>
        <translation>其他終端已掛斷</translation>
    </message>
    <message>
        <source>Meeting disabled or mismatched</source>
        <translation>會議已停用或不匹配</translation>
    </message>
    <message>
        <source>Meeting full. Failed to join meeting.</source>
        <translation>會議人數已滿，加入會議失敗</translation>
    </message>
    <message>
        <source>Network exception. Check your network connection.</source>
        <translation>網絡異常，請檢查網絡連接</translation>
    </message>
    <message>
        <source>Removed from meeting. Failed to join meeting.</source>
        <translation>你已被移出會議，加入會議失敗</translation>
    </message>
    <message>
        <source>Not a member.Failed to join meeting.</source>
        <translation>你不是會議成員，加入會議失敗</translation>
    </message>
    <message>
        <source>Server error</source>
        <translation>伺服器錯誤</translation>
    </message>
    <message>
        <source>Meeting status exception. Not in progress.</source>
        <translation>會議狀態異常，會議未在進行中</translation>
    </message>
    <message>
        <source>Meeting expired 24 hours</source>
        <translation>會議已過期24小時</translation>
    </message>
    <message>
        <source>Meeting not started</source>
        <translation>會議未開始</translation>
    </message>
    <message>
        <source>Meeting ended</source>
        <translation>會議已結束</translation>
    </message>
    <message>
        <source>Modifying meeting info has controlled by anti-spam system.</source>
        <translation>修改會議資訊已被反垃圾系統限制</translation>
    </message>
    <message>
        <source>Meeting started. Restrict modification.</source>
        <translation>會議已開始，無法修改</translation>
    </message>
    <message>
        <source>Other terminals have been already in the call.</source>
        <translation>其他終端已在通話中</translation>
    </message>
    <message>
        <source>The time for scheduled meeting cannot be earlier than the current time.</source>
        <translation>預約會議的時間不能早於目前時間</translation>
    </message>
    <message>
        <source>Block from initiating meeting</source>
        <translation>已被禁止發起會議</translation>
    </message>
    <message>
        <source>Member exceeds limit. Failed to join meeting.</source>
        <translation>成員超出上限，加入會議失敗</translation>
    </message>
    <message>
        <source>Meeting name exceeds length limit.</source>
        <translation>會議名稱超出長度限制</translation>
    </message>
    <message>
        <source>Request failed</source>
        <translation>請求失敗</translation>
    </message>
    <message>
        <source>Version too low</source>
        <translation>版本過低</translation>
    </message>
    <message>
        <source>Exceed attachment amount limit</source>
        <translation>附件數量超出上限</translation>
    </message>
    <message>
        <source>Incorrect parameter</source>
        <translation>參數錯誤</translation>
    </message>
    <message>
        <source>zfp qiut. Terminal error.</source>
        <translation>終端錯誤</translation>
    </message>
    <message>
        <source>Low version. Control error.</source>
        <translation>版本過低，控制錯誤</translation>
    </message>
    <message>
        <source>Meeting error</source>
        <translation>會議錯誤</translation>
    </message>
    <message>
        <source>Start meeting</source>
        <translation>開始會議</translation>
    </message>
    <message>
        <source>Start Meeting Now</source>
        <translation>立即開始會議</translation>
    </message>
    <message>
        <source>Invitation sent</source>
        <translation>邀請已發送</translation>
    </message>
    <message>
        <source>No available member</source>
        <translation>沒有可轉讓的成員</translation>
    </message>
    <message>
        <source>Host: </source>
        <translation>主持人：</translation>
    </message>
    <message>
        <source>Number of speaking members reaches the limit. Disable a member's mic and camera.</source>
        <translation>發言人數已達上限，請先關閉一位成員的麥克風和攝像頭</translation>
    </message>
    <message>
        <source>Disable</source>
        <translation>去關閉</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>暫不</translation>
    </message>
    <message>
        <source>Number of speaking members reaches the limit. Mute a member first.</source>
        <translation>發言人數已達上限，請先將一位成員靜音</translation>
    </message>
    <message>
        <source>Agreed</source>
        <translation>已同意</translation>
    </message>
    <message>
        <source>Rejected</source>
        <translation>已拒絕</translation>
    </message>
</context>
<context>
    <name>zuv::MainController</name>
    <message>
        <source>No Name</source>
        <translation>未命名</translation>
    </message>
    <message>
        <source>No Corp</source>
        <translation>未知企業</translation>
    </message>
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
    <message>
        <source> joins the meeting</source>
        <translation> 加入了會議</translation>
    </message>
    <message>
        <source> has been removed from the meeting</source>
        <translation> 已被移出會議</translation>
    </message>
    <message>
        <source> quitted the meeting</source>
        <translation> 退出了會議</translation>
    </message>
    <message>
        <source>Unable to play audio. Microphone not detected.</source>
        <translation>無法播放音訊，未偵測到麥克風</translation>
    </message>
    <message>
        <source>Unable to open video. Camera not detected.</source>
        <translation>無法開啟視訊，未偵測到攝影機</translation>
    </message>
    <message>
        <source>No mic or camera</source>
        <translation>未偵測到麥克風和攝影機</translation>
    </message>
    <message>
        <source>No mic</source>
        <translation>未偵測到麥克風</translation>
    </message>
    <message>
        <source>No camera</source>
        <translation>未偵測到攝影機</translation>
    </message>
    <message>
        <source>Unable to play audio and video. Device not detected.</source>
        <translation>無法播放音視訊，未偵測到裝置</translation>
    </message>
    <message>
        <source>Reminder</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>Current camera is not available, will auto switch to camera </source>
        <translation>目前攝影機不可用，將自動切換到攝影機 </translation>
    </message>
    <message>
        <source>Switch camera</source>
        <translation>切換攝影機</translation>
    </message>
    <message>
        <source>No</source>
        <comment>buyongle</comment>
        <translation>不用了</translation>
    </message>
    <message>
        <source>%1 is being share</source>
        <comment>shareMyDoc - is sharing screen</comment>
        <translation>%1 正在演示螢幕</translation>
    </message>
    <message>
        <source>Exceed document maximum size. Unable to share.</source>
        <translation>文件超過大小上限，無法演示</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>確定</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvVoipMeetingMainWindow</name>
    <message>
        <source>Connection to the meeting server lost. Reconnecting...</source>
        <translation>與會議伺服器的連線已中斷，正在重新連線…</translation>
    </message>
    <message>
        <source>Quit meeting</source>
        <translation>退出會議</translation>
    </message>
    <message>
        <source>Quit meeting</source>
        <comment>mainwindow - 参与 - 退出</comment>
        <translation>退出</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>確定</translation>
    </message>
    <message>
        <source>Participant</source>
        <translation>成員</translation>
    </message>
    <message>
        <source>Participants</source>
        <translation>管理成員</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>End</source>
        <translation>結束</translation>
    </message>
    <message>
        <source>End meeting</source>
        <comment>mainwindow - 主持 - 结束</comment>
        <translation>結束會議</translation>
    </message>
    <message>
        <source>You are the host now.</source>
        <translation>你已成為主持人</translation>
    </message>
    <message>
        <source> is the host now.</source>
        <translation> 已成為主持人</translation>
    </message>
    <message>
        <source>Too many participants. You've been muted by default.</source>
        <translation>參會人數較多，已默認將你靜音</translation>
    </message>
    <message>
        <source>Your mic and camera are disabled by default.</source>
        <translation>已默認關閉你的麥克風和攝像頭</translation>
    </message>
    <message>
        <source>Your mic is disabled by default.</source>
        <translation>已默認關閉你的麥克風</translation>
    </message>
    <message>
        <source>Your camera is disabled by default.</source>
        <translation>已默認關閉你的攝像頭</translation>
    </message>
    <message>
        <source>Camera occupied. Disable other video app first.</source>
        <translation>攝像頭被佔用，請先關閉其他視頻應用</translation>
    </message>
    <message>
        <source>quitted the meeting</source>
        <translation>已退出會議</translation>
    </message>
    <message>
        <source>Meeting ended</source>
        <translation>會議已結束</translation>
    </message>
    <message>
        <source>After quitting the meeting, you can join the meeting again in "Workplace" -&gt; "Meeting".</source>
        <translation>退出會議後，可在「工作台」-&gt;「會議」中再次加入會議。</translation>
    </message>
    <message>
        <source>Reminder</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>The host has removed you from the meeting.</source>
        <translation>你已被主持人移出會議</translation>
    </message>
    <message>
        <source>Host: </source>
        <translation>主持人：</translation>
    </message>
    <message>
        <source>Sharing stopped</source>
        <translation>已停止演示</translation>
    </message>
    <message>
        <source>Sharing - </source>
        <translation>正在演示 - </translation>
    </message>
    <message>
        <source>Sharing - %1 </source>
        <translation>正在演示 - %1 </translation>
    </message>
    <message>
        <source>Shared by %1 - %2 </source>
        <translation>%1 正在演示 - %2 </translation>
    </message>
    <message>
        <source>An error occurred while sharing</source>
        <translation>演示時發生錯誤</translation>
    </message>
    <message>
        <source>Another member is demonstrating</source>
        <translation>其他成員正在演示</translation>
    </message>
    <message>
        <source>%1 is being share</source>
        <comment>OnShareError - Sharing at same time - same crop</comment>
        <translation>%1 正在演示</translation>
    </message>
    <message>
        <source>%1-%2 is being share</source>
        <comment>OnShareError - Sharing at same time - different crop</comment>
        <translation>%1-%2 正在演示</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvVoipExitWindow</name>
    <message>
        <source>End meeting</source>
        <translation>結束會議</translation>
    </message>
    <message>
        <source>End the meeting?</source>
        <translation>確定要結束會議嗎？</translation>
    </message>
    <message>
        <source>If only the host wants to quit the meeting, the host role must be transferred to other members first.</source>
        <translation>如果僅主持人想退出會議，需先將主持人轉讓給其他成員。</translation>
    </message>
    <message>
        <source>Transfer host role and quit</source>
        <translation>轉讓主持人並退出</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvMainWidget</name>
    <message>
        <source>Loading the document</source>
        <translation>正在加載文檔</translation>
    </message>
    <message>
        <source>Document sharing</source>
        <translation>文檔演示</translation>
    </message>
    <message>
        <source>Screen sharing</source>
        <translation>屏幕演示</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvVoipDocumentLayout</name>
    <message>
        <source>Stop Sharing</source>
        <translation>停止演示</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>預覽</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>縮小</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>放大</translation>
    </message>
    <message>
        <source>Annotate</source>
        <translation>標註</translation>
    </message>
    <message>
        <source>Only sharing members can flip</source>
        <translation>只有演示者可以翻頁</translation>
    </message>
</context>
<context>
    <name>VoipVoiceItem</name>
    <message>
        <source>Name</source>
        <translation>姓名</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>職務</translation>
    </message>
</context>
<context>
    <name>VoipUnderMemberItem</name>
    <message>
        <source>Name</source>
        <translation>姓名</translation>
    </message>
    <message>
        <source>member-name</source>
        <translation></translation>
    </message>
</context>
<context>
    <name>VoipVoiceLayout</name>
    <message>
        <source>TextLabel</source>
        <translation></translation>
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
    <message>
        <source>Stop Sharing</source>
        <translation>停止演示</translation>
    </message>
</context>
<context>
    <name>ZuvVoipScreenLayout</name>
    <message>
        <source>ZuvVoipScreenLayout</source>
        <translation></translation>
    </message>
    <message>
        <source>Stop Sharing</source>
        <translation>停止演示</translation>
    </message>
    <message>
        <source>Sharing screen. Click the right top button to continue to share by switching to "Mini Window"</source>
        <translation>螢幕演示中，點擊右上角按鈕切換到「小視窗」繼續演示</translation>
    </message>
</context>
<context>
    <name>VideoItem</name>
    <message>
        <source>Profile Photo</source>
        <translation>頭像</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvTitleBarLayout</name>
    <message>
        <source>Host: </source>
        <translation>主持人：</translation>
    </message>
</context>
<context>
    <name>zuv::UnstartMeetingWidget</name>
    <message>
        <source>host:</source>
        <translation>主持人：</translation>
    </message>
    <message>
        <source> | Meeting time:</source>
        <translation> | 會議時間：</translation>
    </message>
    <message>
        <source>Meeting time:</source>
        <translation>會議時間：</translation>
    </message>
    <message>
        <source>Reminder</source>
        <translation>提醒</translation>
    </message>
    <message>
        <source>It's time to start your meeting. Tap to start.</source>
        <translation>會議時間到了，點擊開始會議。</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>開始</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>暫不</translation>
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
<context>
    <name>zuv::ZuvMemberStatusLabel</name>
    <message>
        <source>Unhandled</source>
        <translation>未處理</translation>
    </message>
    <message>
        <source>Busy</source>
        <translation>通話中</translation>
    </message>
    <message>
        <source>Not Now</source>
        <translation>暫不参會</translation>
    </message>
    <message>
        <source>User is answering call from system</source>
        <translation>正在接聽系統電話</translation>
    </message>
    <message>
        <source>Inviting</source>
        <translation>邀請中</translation>
    </message>
    <message>
        <source>Low Ver</source>
        <translation>版本低</translation>
    </message>
</context>
<context>
    <name>VideoItemWidget</name>
    <message>
        <source>username</source>
        <translation>用戶名</translation>
    </message>
    <message>
        <source>position</source>
        <translation>職位</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvMemberListWindow</name>
    <message>
        <source>Participants</source>
        <translation>成員</translation>
    </message>
    <message>
        <source> (Host)</source>
        <translation>（主持人）</translation>
    </message>
    <message>
        <source>Mute all</source>
        <translation>全體靜音</translation>
    </message>
    <message>
        <source>Disable Camera of All Members</source>
        <translation>關閉全體成員視像</translation>
    </message>
    <message>
        <source>Participant</source>
        <translation>成員</translation>
    </message>
    <message>
        <source>Members are blocked from enabling mic</source>
        <translation>已禁止成員自行開咪</translation>
    </message>
    <message>
        <source>Members are blocked from enabling camera.</source>
        <translation>已禁止成員自行開啟視像。</translation>
    </message>
    <message>
        <source>Members are blocked from enabling mic and camera.</source>
        <translation>已禁止成員自行開咪和開啟視像。</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>靜音</translation>
    </message>
    <message>
        <source>Disable camera</source>
        <translation>關閉視像</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Block members from enabling microphone.</source>
        <translation>不允許成員自行開咪。</translation>
    </message>
    <message>
        <source>Block from Enabling Camera</source>
        <translation>不允許成員自行開啟視像</translation>
    </message>
    <message>
        <source>Muted</source>
        <translation>已全體靜音</translation>
    </message>
    <message>
        <source>Disabled</source>
        <translation>已關閉全體視像</translation>
    </message>
    <message>
        <source>Unblock</source>
        <translation>已解除限制</translation>
    </message>
    <message>
        <source>Unblock Mic and Camera</source>
        <translation>解除咪高峰和視像限制</translation>
    </message>
    <message>
        <source>Unblock Mic Only</source>
        <translation>僅解除咪高峰限制</translation>
    </message>
    <message>
        <source>Unblock Camera Only</source>
        <translation>僅解除視像限制</translation>
    </message>
</context>
<context>
    <name>zuv::VoipMeetingAskWindow</name>
    <message>
        <source>xxx inviting you enter video meeting</source>
        <translation>xxx 邀請你加入視像會議</translation>
    </message>
    <message>
        <source>xxx inviting you enter voice meeting</source>
        <translation>xxx 邀請你加入語音會議</translation>
    </message>
</context>
<context>
    <name>VoipMeetingAskWindow</name>
    <message>
        <source>Meeting Initiated by XXX</source>
        <translation>XXX 發起的會議</translation>
    </message>
    <message>
        <source>Host: XXX&lt;font color=orange&gt;@XXX&lt;/font&gt;</source>
        <translation>主持人：XXX&lt;font color=orange&gt;@XXX&lt;/font&gt;</translation>
    </message>
    <message>
        <source>Participant:</source>
        <translation>成員：</translation>
    </message>
    <message>
        <source>Meeting details&gt;</source>
        <translation>會議詳情&gt;</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>暫不加入</translation>
    </message>
    <message>
        <source>Join meeting</source>
        <translation>加入會議</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvToolBarWidget</name>
    <message>
        <source>Mute</source>
        <translation>靜音</translation>
    </message>
    <message>
        <source>Unmute</source>
        <translation>解除靜音</translation>
    </message>
    <message>
        <source>Disable Camera</source>
        <translation>關閉視訊</translation>
    </message>
    <message>
        <source>Enable Camera</source>
        <translation>開啟視訊</translation>
    </message>
    <message>
        <source>Screen Sharing</source>
        <translation>共享螢幕</translation>
    </message>
    <message>
        <source>Doc presentation</source>
        <translation>演示文件</translation>
    </message>
    <message>
        <source>Invite</source>
        <translation>邀請</translation>
    </message>
    <message>
        <source>Participant</source>
        <translation>成員</translation>
    </message>
    <message>
        <source>More</source>
        <translation>更多</translation>
    </message>
    <message>
        <source>End</source>
        <translation>結束</translation>
    </message>
    <message>
        <source>Unable to play audio. Microphone not detected.</source>
        <translation>無法開啟語音，未偵測到麥克風</translation>
    </message>
    <message>
        <source>Unable to open video. Camera not detected.</source>
        <translation>無法開啟視訊，未偵測到攝影機</translation>
    </message>
    <message>
        <source>Number of speaking members reaches the limit. Disable a member's mic.</source>
        <translation>發言人數已達上限，請先關閉其他成員的麥克風</translation>
    </message>
    <message>
        <source>Number of speaking members reaches the limit. A request for speaking has been submitted to the host.</source>
        <translation>發言人數已達上限，已向主持人申請發言</translation>
    </message>
    <message>
        <source>The number of members with mic turned on has reached the limit. Unable to turn on the mic.</source>
        <translation>開啟麥克風的人數已達上限，無法開啟麥克風</translation>
    </message>
    <message>
        <source>Number of speaking members reaches the limit. Disable a member's mic and camera.</source>
        <translation>發言人數已達上限，請先關閉其他成員的麥克風和視訊</translation>
    </message>
    <message>
        <source>Disable</source>
        <translation>去關閉</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>暫不</translation>
    </message>
    <message>
        <source>Members are blocked from enabling microphone. A request for speaking has been submitted to the host.</source>
        <translation>主持人已禁止成員開啟麥克風，已向主持人申請發言</translation>
    </message>
    <message>
        <source>Members are blocked from enabling camera. A request for speaking has been submitted to the host.</source>
        <translation>主持人已禁止成員開啟視訊，已向主持人申請發言</translation>
    </message>
</context>
<context>
    <name>zuv::UiUtils</name>
    <message>
        <source>Get it</source>
        <translation>知道了</translation>
    </message>
    <message>
        <source>End meeting</source>
        <translation>結束會議</translation>
    </message>
    <message>
        <source>Transfer host role and quit</source>
        <translation>轉讓主持人並退出</translation>
    </message>
    <message>
        <source>End the meeting?</source>
        <translation>確定要結束會議嗎？</translation>
    </message>
    <message>
        <source>If only the host wants to quit the meeting, the host role must be transferred to other members first.</source>
        <translation>如果僅主持人想退出會議，需先將主持人轉讓給其他成員。</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>All Files</source>
        <translation>所有檔案</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvBeautySliderPopupWidget</name>
    <message>
        <source>OK</source>
        <translation>確定</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvVideoSettingsMenu</name>
    <message>
        <source>Select Camera</source>
        <translation>選擇攝影機</translation>
    </message>
    <message>
        <source>Set Video Beauty</source>
        <translation>視訊美顏</translation>
    </message>
    <message>
        <source>Video Mirroring</source>
        <translation>視訊鏡像</translation>
    </message>
    <message>
        <source>The mirroring effect will be enabled for the video.</source>
        <translation>已開啟視訊鏡像效果</translation>
    </message>
    <message>
        <source>The mirroring effect will be disabled for the video.</source>
        <translation>已關閉視訊鏡像效果</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvInvitePopupMenu</name>
    <message>
        <source>Add participants</source>
        <translation>添加成員</translation>
    </message>
    <message>
        <source>Add Meeting Device</source>
        <translation>添加會議室設備</translation>
    </message>
    <message>
        <source>Send to Chat</source>
        <translation>傳送到聊天</translation>
    </message>
    <message>
        <source>Copy invitation link</source>
        <translation>複製邀請連結</translation>
    </message>
    <message>
        <source>Copy failed. Try again later.</source>
        <translation>複製失敗，請稍後重試</translation>
    </message>
    <message>
        <source>Copy successful</source>
        <translation>複製成功</translation>
    </message>
</context>
<context>
    <name>ZuvInviteShareWidget</name>
    <message>
        <source>Add Member</source>
        <translation>添加成員</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>分享</translation>
    </message>
</context>
<context>
    <name>zuv::PvControlHandler</name>
    <message>
        <source>The host invites you to enable mic.</source>
        <translation>主持人邀請你開啟麥克風</translation>
    </message>
    <message>
        <source>The host invites you to enable camera.</source>
        <translation>主持人邀請你開啟攝像頭</translation>
    </message>
    <message>
        <source>The host has approved your request to enable mic and camera. Enable now?</source>
        <translation>主持人已同意你開啟麥克風和攝像頭的申請，是否現在開啟？</translation>
    </message>
    <message>
        <source>The host has approved your request to enable camera.</source>
        <translation>主持人已同意你開啟攝像頭的申請</translation>
    </message>
    <message>
        <source>The host has approved your request to enable mic.</source>
        <translation>主持人已同意你開啟麥克風的申請</translation>
    </message>
    <message>
        <source>Enable now</source>
        <translation>現在開啟</translation>
    </message>
    <message>
        <source>Don't enable</source>
        <translation>暫不開啟</translation>
    </message>
    <message>
        <source>The host has turned on your mic.</source>
        <translation>主持人已開啟你的麥克風</translation>
    </message>
    <message>
        <source>The host has turned off your mic.</source>
        <translation>主持人已關閉你的麥克風</translation>
    </message>
    <message>
        <source>The host has disabled video for you</source>
        <translation>主持人已關閉你的視頻</translation>
    </message>
    <message>
        <source>The host has rejected your request to enable mic.</source>
        <translation>主持人拒絕了你開啟麥克風的申請</translation>
    </message>
    <message>
        <source>The host has rejected your request to enable mic and camera.</source>
        <translation>主持人拒絕了你開啟麥克風和攝像頭的申請</translation>
    </message>
    <message>
        <source>The host has rejected your request to enable camera</source>
        <translation>主持人拒絕了你開啟攝像頭的申請</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvMemberItemApplyMenu</name>
    <message>
        <source>Agree to Enable Mic and Camera</source>
        <translation>同意開啟麥克風和攝像頭</translation>
    </message>
    <message>
        <source>Agree to Enable Mic Only</source>
        <translation>僅同意開啟麥克風</translation>
    </message>
    <message>
        <source>Agree to Enable Camera Only</source>
        <translation>僅同意開啟攝像頭</translation>
    </message>
    <message>
        <source>Reject</source>
        <translation>拒絕</translation>
    </message>
    <message>
        <source>Agree to Enable Camera</source>
        <translation>同意開啟攝像頭</translation>
    </message>
    <message>
        <source>Reject to Enable Camera</source>
        <translation>拒絕開啟攝像頭</translation>
    </message>
    <message>
        <source>Agree to Enable Mic</source>
        <translation>同意開啟麥克風</translation>
    </message>
    <message>
        <source>Reject to Enable Mic</source>
        <translation>拒絕開啟麥克風</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvApplyBubbleWidget</name>
    <message>
        <source> requested to speak</source>
        <translation> 申請發言</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvApplyListWindow</name>
    <message>
        <source>%1 requested to speak</source>
        <translation>%1人申請發言</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvApplySpeakItem</name>
    <message>
        <source>name</source>
        <translation>名字</translation>
    </message>
    <message>
        <source>operation</source>
        <translation>操作</translation>
    </message>
    <message>
        <source>Reject</source>
        <translation>拒絕</translation>
    </message>
    <message>
        <source>Agree</source>
        <translation>同意</translation>
    </message>
    <message>
        <source>Mic and Camera</source>
        <translation>麥克風和攝像頭</translation>
    </message>
    <message>
        <source>Camera</source>
        <translation>攝像頭</translation>
    </message>
    <message>
        <source>Mic</source>
        <translation>麥克風</translation>
    </message>
    <message>
        <source>Request to Enable </source>
        <translation>申請開啟</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvMorePopupMenu</name>
    <message>
        <source>View Meeting Attachment·</source>
        <translation>查看會議附件·</translation>
    </message>
    <message>
        <source>View Meeting Attachment·%1</source>
        <translation>查看會議附件·%1</translation>
    </message>
    <message>
        <source>Edit Meeting Minutes</source>
        <translation>編輯會議紀要</translation>
    </message>
    <message>
        <source>Video Settings</source>
        <translation>視頻設置</translation>
    </message>
    <message>
        <source>Set Video Virtual Background</source>
        <translation>設置視頻虛擬背景</translation>
    </message>
    <message>
        <source>Virtual Background Example</source>
        <translation>虛擬背景示例</translation>
    </message>
    <message>
        <source>Host Operations</source>
        <translation>主持人操作</translation>
    </message>
    <message>
        <source>Block from enabling microphone.</source>
        <translation>禁止成員開啟麥克風</translation>
    </message>
    <message>
        <source>Block from Enabling Camera</source>
        <translation>禁止成員開啟攝像頭</translation>
    </message>
    <message>
        <source>Transfer host</source>
        <translation>轉讓主持人</translation>
    </message>
    <message>
        <source>Participant</source>
        <translation>參會人</translation>
    </message>
    <message>
        <source>Request for speaking not processed. The request will be automatically invalidated after the host role is transferred.</source>
        <translation>還有未處理的發言申請，轉讓主持人後申請將自動失效</translation>
    </message>
    <message>
        <source>Continue Transfer</source>
        <translation>繼續轉讓</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>You have blocked members from enabling microphone</source>
        <translation>已禁止成員開啟麥克風</translation>
    </message>
    <message>
        <source>Allowed to enable mic</source>
        <translation>已允許成員開啟麥克風</translation>
    </message>
    <message>
        <source>Block from enabling camera.</source>
        <translation>已禁止成員開啟攝像頭</translation>
    </message>
    <message>
        <source>Allowed to enable camera</source>
        <translation>已允許成員開啟攝像頭</translation>
    </message>
</context>
<context>
    <name>zuv::ShareScreenFrame</name>
    <message>
        <source>You are sharing your screen</source>
        <translation>你正在演示螢幕</translation>
    </message>
    <message>
        <source>Waiting for the shared screen</source>
        <translation>正在等待演示畫面</translation>
    </message>
</context>
<context>
    <name>zuv::MiniShareScreen</name>
    <message>
        <source>You are sharing your screen</source>
        <translation>你正在演示螢幕</translation>
    </message>
    <message>
        <source>Stop sharing</source>
        <translation>停止演示</translation>
    </message>
</context>
<context>
    <name>MemberListWindow</name>
    <message>
        <source>Member Management</source>
        <translation>成員管理</translation>
    </message>
    <message>
        <source>Members are blocked from enabling mic</source>
        <translation>已禁止成員自行開咪</translation>
    </message>
    <message>
        <source>Unmute</source>
        <translation>解除</translation>
    </message>
    <message>
        <source>Mute all</source>
        <translation>全體靜音</translation>
    </message>
    <message>
        <source>Disable Camera of All Members</source>
        <translation>關閉全體成員視像</translation>
    </message>
</context>
<context>
    <name>JoinedSectionItem</name>
    <message>
        <source>Members in meeting</source>
        <translation>會議中成員</translation>
    </message>
</context>
<context>
    <name>JoinedMemberItem</name>
    <message>
        <source>Name</source>
        <translation>名稱</translation>
    </message>
    <message>
        <source>job_title_label</source>
        <translation>職位</translation>
    </message>
</context>
<context>
    <name>UnjoinSectionItem</name>
    <message>
        <source>Not in meeting</source>
        <translation>未入會</translation>
    </message>
    <message>
        <source>Invite all</source>
        <translation>全部邀請</translation>
    </message>
    <message>
        <source>bordered-button</source>
        <translation>bordered-button</translation>
    </message>
</context>
<context>
    <name>UnjoinMemberItem</name>
    <message>
        <source>Name</source>
        <translation>名稱</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>職位</translation>
    </message>
    <message>
        <source>Inviting...</source>
        <translation>邀請中...</translation>
    </message>
    <message>
        <source>Invite</source>
        <translation>邀請</translation>
    </message>
    <message>
        <source>bordered-button</source>
        <translation>bordered-button</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvMemberListItemWidget</name>
    <message>
        <source>member_list_seperator</source>
        <translation>member_list_seperator</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvJoinedSectionItem</name>
    <message>
        <source>Members in meeting · %1</source>
        <translation>會議中成員 · %1</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvJoinedMemberItem</name>
    <message>
        <source>(Host)</source>
        <translation>（主持人）</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvUnjoinSectionItem</name>
    <message>
        <source>Members not in meeting · %1</source>
        <translation>未入會成員 · %1</translation>
    </message>
    <message>
        <source>Invited</source>
        <translation>已邀請</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvUnJoinMemberItem</name>
    <message>
        <source>Inviting...</source>
        <translation>邀請中...</translation>
    </message>
    <message>
        <source>Unhandled</source>
        <translation>未接聽</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>暫不參加</translation>
    </message>
    <message>
        <source>Low Ver.</source>
        <translation>版本過低</translation>
    </message>
    <message>
        <source>Busy</source>
        <translation>忙線中</translation>
    </message>
    <message>
        <source>User is not in your contacts. Unable to invite.</source>
        <translation>該用戶不是你的聯絡人，無法邀請</translation>
    </message>
    <message>
        <source>Invited</source>
        <translation>已邀請</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvMemberListItemMenu</name>
    <message>
        <source>Unmute</source>
        <translation>解除靜音</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>靜音</translation>
    </message>
    <message>
        <source>Enable video</source>
        <translation>開啟視像</translation>
    </message>
    <message>
        <source>Invite to enable video</source>
        <translation>邀請開啟視像</translation>
    </message>
    <message>
        <source>Turn off video</source>
        <translation>關閉視像</translation>
    </message>
    <message>
        <source>Remove from meeting</source>
        <translation>移出會議</translation>
    </message>
    <message>
        <source>Unable to play audio. Microphone not detected.</source>
        <translation>未偵測到咪高峰，無法開啟聲音</translation>
    </message>
    <message>
        <source>He/She has no audio device</source>
        <translation>對方沒有音訊裝置</translation>
    </message>
    <message>
        <source>Unable to open video. Camera not detected.</source>
        <translation>未偵測到鏡頭，無法開啟視像</translation>
    </message>
    <message>
        <source>Number of speaking members reaches the limit. Disable a member's mic and camera.</source>
        <translation>發言人數已達上限，請先關閉其他成員的咪高峰和視像</translation>
    </message>
    <message>
        <source>Number of speaking members reaches the limit. Mute a member first.</source>
        <translation>發言人數已達上限，請先將其他成員靜音</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvVoipDocumentLoadWidget</name>
    <message>
        <source>Loading</source>
        <translation>正在加載</translation>
    </message>
</context>
<context>
    <name>zuv::ZuvVoipDocumentUploadWidget</name>
    <message>
        <source>Stop Sharing</source>
        <translation>停止演示</translation>
    </message>
    <message>
        <source>Uploading...</source>
        <translation>正在上傳...</translation>
    </message>
    <message>
        <source>The document has been uploaded, is loading...</source>
        <translation>文件已上傳，正在加載...</translation>
    </message>
</context>
</TS>
